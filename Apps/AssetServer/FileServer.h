#pragma once
// FileServer: the HTTPS static file server of corvane-assets, made to face clients it cannot
// trust. GET and HEAD of files under one folder, nothing else:
//   - a path is decoded, and refused with 400 when it holds a NUL or another control byte; it is
//     resolved like realpath (symbolic links included) and served only when the result is a
//     regular file inside the served folder (404 otherwise), so nothing outside is ever read;
//   - one byte range per request (Range: bytes=A-B, A-, -N) answered with 206; a request with
//     several ranges gets the whole file (200), so an answer is never larger than the file;
//     every file answer carries an ETag, and If-Range with another one gets the whole file;
//   - a client has headerSeconds to send a request's head and idleSeconds between requests; reads
//     and writes give up after ioSeconds; each address may hold perAddress connections at once
//     and all together maxConnections (the others are closed at once), so slow or greedy clients
//     cannot starve the rest.
// One thread per connection; Run returns once Stop is called (from a signal handler too).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace AssetServer {

struct ServerLimits {
    int headerSeconds = 10;
    int idleSeconds = 5;
    int ioSeconds = 10;
    int perAddress = 32;
    int maxConnections = 256;
    std::size_t maxHeaderBytes = 16 * 1024;
};

class FileServer {
public:
    /// Throws std::runtime_error when the folder or the certificate cannot be used.
    FileServer(std::string root, const std::string& certificate, const std::string& key, ServerLimits limits);
    ~FileServer();

    /// Listens on every address with one port (0: a free one, the same for all). Returns the port,
    /// or 0 with `error` set ("in use" when the port is taken, `portTaken` true).
    int Listen(const std::vector<std::string>& addresses, int port, std::string& error, bool& portTaken);
    /// Serves until Stop.
    void Run();
    /// Safe from a signal handler.
    void Stop() { stopping.store(true); }

    /// One line per answered request: "ADDRESS METHOD PATH STATUS BYTES".
    std::function<void(const std::string&)> log;

    [[nodiscard]] const std::string& folder() const { return root; }

private:
    struct Connection;
    void Serve(int fd, std::string address);
    bool Admit(const std::string& address);
    void Leave(const std::string& address);

    std::string root;
    ServerLimits limits;
    void* context = nullptr;  // SSL_CTX
    std::vector<int> listeners;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::map<std::string, int> perAddress;
    int connections = 0;
    std::atomic<int> threads{0};
};

}  // namespace AssetServer
