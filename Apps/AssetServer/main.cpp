// corvane-assets: a static HTTPS file server for packed content (base / platform / file).
//   corvane-assets serve <dir> --port N [--host 127.0.0.1] [--cert FILE --key FILE] [--certs DIR]
// Without --cert/--key it uses (and on first use creates) a development CA and a server
// certificate in --certs (default ~/.local/share/corvane-assets) and prints the CA's path for
// clients (--ca). HEAD and GET; one line per request; --port 0 picks a free port (printed).
// Stops on SIGINT or SIGTERM.
#include <httplib.h>
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "Apps/CommandLine.h"
#include "Certificates.h"

namespace {

httplib::Server* running = nullptr;

void OnSignal(int) {
    if (running) running->stop();
}

std::string DefaultCertFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.local/share/corvane-assets" : std::string(".corvane-assets");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"corvane-assets: static HTTPS server for packed content"};
    app.require_subcommand(1);
    auto* serve = app.add_subcommand("serve", "serve a folder over HTTPS");
    std::string root;
    std::string host = "127.0.0.1";
    int port = 8000;
    std::string cert;
    std::string key;
    std::string certFolder = DefaultCertFolder();
    bool quiet = false;
    serve->add_option("dir", root, "folder to serve (laid out as platform/file)")
        ->required()
        ->check(Corvane::Apps::CommandLine::ExistingFolder());
    serve->add_option("--port", port, "TCP port (0: any free port)")
        ->check(Corvane::Apps::CommandLine::Between(0, 65535, "a TCP port"));
    serve->add_option("--host", host, "address to listen on");
    serve->add_option("--cert", cert, "server certificate (PEM)")->check(Corvane::Apps::CommandLine::ExistingFile());
    serve->add_option("--key", key, "server private key (PEM)")->check(Corvane::Apps::CommandLine::ExistingFile());
    serve->add_option("--certs", certFolder, "folder of the development CA and server certificate");
    serve->add_flag("--quiet", quiet, "no line per request");
    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);

    if (cert.empty() != key.empty()) {
        std::fprintf(stderr, "corvane-assets: --cert and --key go together\n");
        return 2;
    }
    if (cert.empty()) {
        try {
            const auto files = AssetServer::EnsureCertificates(certFolder, {host});
            cert = files.serverCertificate;
            key = files.serverKey;
            std::printf("corvane-assets: CA certificate %s (clients: --ca %s)\n", files.caCertificate.c_str(),
                        files.caCertificate.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "corvane-assets: %s\n", e.what());
            return 1;
        }
    }

    httplib::SSLServer server(cert.c_str(), key.c_str());
    if (!server.is_valid()) {
        std::fprintf(stderr, "corvane-assets: cannot use the certificate %s with the key %s\n", cert.c_str(),
                     key.c_str());
        return 1;
    }
    const std::string absolute = std::filesystem::absolute(root).lexically_normal().string();
    server.set_mount_point("/", absolute);
    server.set_keep_alive_max_count(1000);
    std::mutex printing;
    if (!quiet)
        server.set_logger([&printing](const httplib::Request& request, const httplib::Response& response) {
            std::lock_guard lock(printing);
            std::printf("%s %s %s %d %zu\n", request.remote_addr.c_str(), request.method.c_str(), request.path.c_str(),
                        response.status, response.body.size());
            std::fflush(stdout);
        });

    if (port == 0) {
        port = server.bind_to_any_port(host);
        if (port < 0) port = 0;
    } else if (!server.bind_to_port(host, port)) {
        port = 0;
    }
    if (port == 0) {
        std::fprintf(stderr, "corvane-assets: cannot listen on %s\n", host.c_str());
        return 1;
    }
    const bool v6 = host.find(':') != std::string::npos;
    std::printf("corvane-assets: serving %s at https://%s%s%s:%d/\n", absolute.c_str(), v6 ? "[" : "", host.c_str(),
                v6 ? "]" : "", port);
    std::fflush(stdout);

    running = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    const bool ok = server.listen_after_bind();
    running = nullptr;
    return ok ? 0 : 1;
}
