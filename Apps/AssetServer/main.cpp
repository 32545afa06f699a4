// corvane-assets: a static HTTPS file server for packed content (base / platform / file).
//   corvane-assets serve <dir> --port N [--bind ADDR]... [--cert FILE --key FILE] [--certs DIR]
// Without --cert/--key it uses (and on first use creates) a development CA and a server
// certificate in --certs (default ~/.local/share/corvane-assets) and prints the CA's path for
// clients (--ca). Listens on 127.0.0.1 and ::1 unless --bind names addresses (IPv4 or IPv6);
// --port 0 picks a free port, the same for every address (printed). HEAD and GET; one line per
// request. A port that is taken is refused (exit 3). Stops on SIGINT or SIGTERM.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "Apps/CommandLine.h"
#include "Certificates.h"
#include "FileServer.h"

namespace {

AssetServer::FileServer* running = nullptr;

void OnSignal(int) {
    if (running) running->Stop();
}

// An unset or empty HOME falls back to a folder relative to the working directory.
std::string DefaultCertFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.local/share/corvane-assets" : std::string(".corvane-assets");
}

std::string UrlOf(const std::string& address, int port) {
    const bool v6 = address.find(':') != std::string::npos;
    return "https://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"corvane-assets: static HTTPS server for packed content"};
    app.require_subcommand(1);
    auto* serve = app.add_subcommand("serve", "serve a folder over HTTPS");
    std::string root;
    std::vector<std::string> binds;
    int port = 8000;
    std::string cert;
    std::string key;
    std::string certFolder = DefaultCertFolder();
    bool quiet = false;
    AssetServer::ServerLimits limits;
    serve->add_option("dir", root, "folder to serve (laid out as platform/file)")
        ->required()
        ->check(Corvane::Apps::CommandLine::ExistingFolder());
    serve->add_option("--port", port, "TCP port (0: any free port)")
        ->check(Corvane::Apps::CommandLine::Between(0, 65535, "a TCP port"));
    serve->add_option("--bind,--host", binds, "address to listen on, IPv4 or IPv6 (repeatable; default 127.0.0.1 and ::1)");
    serve->add_option("--cert", cert, "server certificate (PEM)")->check(Corvane::Apps::CommandLine::ExistingFile());
    serve->add_option("--key", key, "server private key (PEM)")->check(Corvane::Apps::CommandLine::ExistingFile());
    serve->add_option("--certs", certFolder, "folder of the development CA and server certificate");
    serve->add_option("--header-timeout", limits.headerSeconds, "seconds a client has to send a request's head")
        ->check(Corvane::Apps::CommandLine::Between(1, 3600, "a number of seconds"));
    serve->add_option("--idle-timeout", limits.idleSeconds, "seconds an idle kept-alive connection stays open")
        ->check(Corvane::Apps::CommandLine::Between(1, 3600, "a number of seconds"));
    serve->add_option("--io-timeout", limits.ioSeconds, "seconds a read or write may wait")->check(Corvane::Apps::CommandLine::Between(1, 3600, "a number of seconds"));
    serve->add_option("--per-address", limits.perAddress, "connections one client address may hold at once")
        ->check(Corvane::Apps::CommandLine::Between(1, 10000, "a number of connections"));
    serve->add_option("--max-connections", limits.maxConnections, "connections held at once in all")
        ->check(Corvane::Apps::CommandLine::Between(1, 100000, "a number of connections"));
    serve->add_flag("--quiet", quiet, "no line per request");
    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);
    const bool defaultBinds = binds.empty();
    if (defaultBinds) binds = {"127.0.0.1", "::1"};

    if (cert.empty() != key.empty()) {
        std::fprintf(stderr, "corvane-assets: --cert and --key go together\n");
        return 2;
    }
    if (cert.empty()) {
        try {
            const auto files = AssetServer::EnsureCertificates(certFolder, binds);
            cert = files.serverCertificate;
            key = files.serverKey;
            std::printf("corvane-assets: CA certificate %s (clients: --ca %s)\n", files.caCertificate.c_str(),
                        files.caCertificate.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "corvane-assets: %s\n", e.what());
            return 1;
        }
    }

    std::signal(SIGPIPE, SIG_IGN);
    try {
        AssetServer::FileServer server(root, cert, key, limits);
        std::string error;
        bool taken = false;
        int bound = server.Listen(binds, port, error, taken);
        // With port 0 the second family may find the first one's free port taken: pick again.
        for (int retry = 0; bound == 0 && taken && port == 0 && retry < 5; ++retry)
            bound = server.Listen(binds, 0, error, taken);
        if (bound == 0 && defaultBinds && !taken) {
            // A machine without IPv6 loopback still serves on 127.0.0.1.
            binds = {"127.0.0.1"};
            bound = server.Listen(binds, port, error, taken);
            if (bound != 0) std::fprintf(stderr, "corvane-assets: no IPv6 loopback here; serving on 127.0.0.1 only\n");
        }
        if (bound == 0) {
            std::fprintf(stderr, "corvane-assets: %s%s\n", error.c_str(),
                         taken ? " (is another server running there? pick another --port)" : "");
            return taken ? 3 : 1;
        }
        std::mutex printing;
        if (!quiet)
            server.log = [&printing](const std::string& line) {
                std::lock_guard lock(printing);
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            };
        std::string urls;
        for (const auto& address : binds) urls += (urls.empty() ? "" : " and ") + UrlOf(address, bound);
        std::printf("corvane-assets: serving %s at %s\n", server.folder().c_str(), urls.c_str());
        std::fflush(stdout);
        running = &server;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        server.Run();
        running = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
