/*
 * Serves the files of one folder over TLS, with a detached thread for each admitted connection.
 * The constructor resolves the folder and loads the certificate; Listen must then open the sockets
 * before Run polls them, and Run hands each admitted client to Serve. Serve reads a request head,
 * checks it, maps its path to a file and streams the bytes, again and again while the connection
 * is kept alive. The threads share the TLS context, the stopping flag and, under a mutex, the
 * connection counters. Setting the flag ends both Run and the waits inside the connection threads.
 */
#include "FileServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace AssetServer {
namespace {

using Clock = std::chrono::steady_clock;

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative values, which bytes from 0x80 up are
    // where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r')) --b;
    return text.substr(a, b - a);
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Text from a client as it goes into the log: control bytes as \xNN, so it stays one line.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // The backslash is escaped as well, so the log stays unambiguous: a real line feed shows
        // as \x0a, while a client that sends those four characters shows as \x5cx0a.
        if (IsControl(c) || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding of a request path; nullopt on a bad escape or a decoded control byte.
std::optional<std::string> DecodePath(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            // Both digits must exist: in "a%41" the escape at index 1 needs index 3, the last one,
            // and passes; "a%4" is refused.
            if (i + 2 >= raw.size()) return std::nullopt;
            const int hi = Hex(raw[i + 1]);
            const int lo = Hex(raw[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, a slash. The text is decoded once only: "%2541"
            // becomes "%41" and stays so. Dots and slashes that come out of escapes are judged
            // later, when Serve resolves the path.
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (IsControl(static_cast<unsigned char>(c))) return std::nullopt;
        out += c;
    }
    return out;
}

std::optional<std::uint64_t> Number(const std::string& text) {
    // Nineteen digits are at most 9,999,999,999,999,999,999, which fits in 64 bits, so the loop
    // cannot overflow.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Both ends are inclusive, as in the HTTP header, so a range holds last - first + 1 bytes.
struct Range {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// One range of "bytes=..." within a file of `size` bytes. nullopt: none or several (the whole
// file is sent); `unsatisfiable` for one range that lies past the end.
std::optional<Range> ParseRange(const std::string& header, std::uint64_t size, bool& unsatisfiable) {
    // For a file of 1000 bytes, "bytes=200-499" gives 200 to 499, "bytes=-300" gives 700 to 999,
    // "bytes=900-5000" is cut to 900 to 999, and "bytes=1000-" is unsatisfiable.
    unsatisfiable = false;
    const std::string value = Trim(header);
    if (Lower(value.substr(0, 6)) != "bytes=") return std::nullopt;
    // Reached only when the six characters of the prefix matched, so this substr cannot start past
    // the end and throw.
    const std::string bounds = Trim(value.substr(6));
    if (bounds.find(',') != std::string::npos) return std::nullopt;
    const auto dash = bounds.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::string a = Trim(bounds.substr(0, dash));
    const std::string b = Trim(bounds.substr(dash + 1));
    if (a.empty()) {
        const auto suffix = Number(b);
        if (!suffix) return std::nullopt;
        // No last byte exists for "-0" or for an empty file, and size - 1 would wrap around for
        // the latter.
        if (*suffix == 0 || size == 0) {
            unsatisfiable = true;
            return std::nullopt;
        }
        const std::uint64_t n = std::min(*suffix, size);
        return Range{size - n, size - 1};
    }
    const auto first = Number(a);
    if (!first) return std::nullopt;
    std::uint64_t last = size ? size - 1 : 0;
    if (!b.empty()) {
        const auto parsed = Number(b);
        // Compared before `last` is cut to the file's size. With 1000 bytes, "2000-3000" is thus a
        // well-formed range past the end (unsatisfiable), whereas "500-200" is malformed and
        // ignored.
        if (!parsed || *parsed < *first) return std::nullopt;
        last = std::min(*parsed, last);
    }
    if (*first >= size) {
        unsatisfiable = true;
        return std::nullopt;
    }
    return Range{*first, last};
}

// The port is left out, so all connections from one host share one entry in perAddress.
std::string AddressOf(const sockaddr_storage& peer) {
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
    return text;
}

// Waits until `fd` is ready for `events` or `deadline` passes (or the server stops).
bool WaitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>& stopping) {
    for (;;) {
        if (stopping.load()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        // Waits in slices of at most 200 ms, so a set `stopping` is noticed about that soon,
        // however far off the deadline is.
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 200)));
        // Errors and hang-ups count as ready too; the caller's next socket operation then reports
        // them.
        if (n > 0) return true;
        // A signal (EINTR) or an empty slice goes round again, with the remaining time worked out
        // afresh.
        if (n < 0 && errno != EINTR) return false;
    }
}

}  // namespace

// One client's TLS connection over a non-blocking socket: every operation runs against a
// deadline, so a peer that sends (or reads) a byte at a time cannot hold a thread past it.
struct FileServer::Connection {
    // A plain view of the connection that frees nothing: `finish` in Serve releases both ssl and
    // fd.
    SSL* ssl = nullptr;
    int fd = -1;
    const std::atomic<bool>* stopping = nullptr;
    bool broken = false;  // a fatal TLS or socket error: no close_notify is sent
    std::string buffer;   // bytes read past the last request's head

    // Runs one TLS operation until it returns a positive result; -1 on an error, the end of the
    // stream, the deadline or the server stopping.
    template <class Operation>
    int Drive(Operation operation, Clock::time_point deadline) {
        for (;;) {
            // SSL_get_error also looks at this thread's error queue, so an entry left by an
            // earlier call would turn a mere "try again" into a fatal error.
            ERR_clear_error();
            // Tried before any wait, because OpenSSL may already hold decrypted data that poll
            // cannot see. The deadline counts only once the operation would block.
            const int n = operation();
            if (n > 0) return n;
            const int error = SSL_get_error(ssl, n);
            short events = 0;
            // The direction comes from OpenSSL, not from the kind of call: a TLS read may need to
            // write first, and a write to read.
            if (error == SSL_ERROR_WANT_READ)
                events = POLLIN;
            else if (error == SSL_ERROR_WANT_WRITE)
                events = POLLOUT;
            else {
                // ZERO_RETURN is the peer's orderly close. A time-out leaves through the WaitFor
                // line instead and does not set `broken`.
                broken = error != SSL_ERROR_ZERO_RETURN;
                return -1;
            }
            if (!WaitFor(fd, events, deadline, *stopping)) return -1;
        }
    }
    bool Accept(Clock::time_point deadline) {
        return Drive([this] { return SSL_accept(ssl); }, deadline) > 0;
    }
    int Read(char* data, int size, Clock::time_point deadline) {
        return Drive([&] { return SSL_read(ssl, data, size); }, deadline);
    }
    // A write may wait ioSeconds for each piece to go out (a slow link keeps going).
    bool WriteAll(const char* data, std::size_t size, int ioSeconds) {
        while (size > 0) {
            // SSL_write takes an int, so larger sizes go out in several calls.
            const int piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
            // OpenSSL wants a blocked write repeated with the same arguments; data and piece
            // change only after Drive has returned.
            const int n = Drive([&] { return SSL_write(ssl, data, piece); },
                                Clock::now() + std::chrono::seconds(ioSeconds));
            if (n <= 0) return false;
            // One call may send less than `piece`, so the loop moves on by what went out, and the
            // next turn gets a new deadline.
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
};

FileServer::FileServer(std::string folder, const std::string& certificate, const std::string& key, ServerLimits l)
    : limits(l) {
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) throw std::runtime_error("cannot open the folder " + folder);
    // Absolute and free of links, the form that realpath also gives for requested files, so Serve
    // can compare the two as text.
    root = resolved;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) throw std::runtime_error("cannot create a TLS context");
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Non-blocking writes report each record sent, so a write's time-out counts from the last progress.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE);
    if (SSL_CTX_use_certificate_chain_file(ctx, certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
        // Freed by hand, since the destructor does not run for an object whose constructor throws.
        SSL_CTX_free(ctx);
        throw std::runtime_error("cannot use the certificate " + certificate + " with the key " + key);
    }
    context = ctx;
}

FileServer::~FileServer() {
    for (int fd : listeners) ::close(fd);
    // Connection threads hold the context; they end within their time-outs once stopping is set.
    stopping.store(true);
    for (int i = 0; i < 200 && threads.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (threads.load() == 0) SSL_CTX_free(static_cast<SSL_CTX*>(context));
}

// `port` is a local copy that may change on the way: with 0, the first address gets a free port
// from the system and the later ones bind to that number. Either all addresses listen or, after a
// failure, none does.
int FileServer::Listen(const std::vector<std::string>& addresses, int port, std::string& error, bool& portTaken) {
    portTaken = false;
    // Drops the sockets of an earlier call, so a caller can try again with other addresses or
    // another port.
    for (int fd : listeners) ::close(fd);
    listeners.clear();
    auto failed = [&] {
        for (int fd : listeners) ::close(fd);
        listeners.clear();
        return 0;
    };
    for (const auto& address : addresses) {
        sockaddr_storage where{};
        socklen_t length = 0;
        if (inet_pton(AF_INET, address.c_str(), &reinterpret_cast<sockaddr_in&>(where).sin_addr) == 1) {
            auto& v4 = reinterpret_cast<sockaddr_in&>(where);
            v4.sin_family = AF_INET;
            v4.sin_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof v4;
        } else if (inet_pton(AF_INET6, address.c_str(), &reinterpret_cast<sockaddr_in6&>(where).sin6_addr) == 1) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(where);
            v6.sin6_family = AF_INET6;
            v6.sin6_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof v6;
        } else {
            error = "not an IPv4 or IPv6 address: " + address;
            return failed();
        }
        // Non-blocking, so accept4 in Run returns at once when a client has gone between poll and
        // accept.
        const int fd = ::socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = "cannot open a socket for " + address + ": " + std::strerror(errno);
            return failed();
        }
        // SO_REUSEADDR only: a port another server listens on stays refused.
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Keeps an IPv6 socket off IPv4 traffic, so both families can bind the same port side by
        // side, and IPv4 clients do not show up under mapped IPv6 addresses.
        if (where.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&where), length) != 0 || ::listen(fd, 128) != 0) {
            // Saved first, because close may overwrite errno.
            const int code = errno;
            ::close(fd);
            portTaken = code == EADDRINUSE;
            error = "cannot listen on " + address + " port " + std::to_string(port) + ": " + std::strerror(code);
            return failed();
        }
        // True for the first address only: if the system picks 40123, `port` is 40123 from here
        // on, and that is also the value returned.
        if (port == 0) {
            sockaddr_storage bound{};
            socklen_t size = sizeof bound;
            getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
            port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                                    : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
        }
        listeners.push_back(fd);
    }
    return port;
}

// Counts the connection in both tables or in neither. Each success must be paired with exactly one
// Leave. With perAddress 32, a 33rd connection from one address is refused even while the total is
// far below maxConnections.
bool FileServer::Admit(const std::string& address) {
    std::lock_guard lock(mutex);
    if (connections >= limits.maxConnections) return false;
    int& mine = perAddress[address];
    if (mine >= limits.perAddress) return false;
    ++mine;
    ++connections;
    return true;
}

void FileServer::Leave(const std::string& address) {
    std::lock_guard lock(mutex);
    --connections;
    // Erasing at zero keeps the map to addresses that have a connection open, however many have
    // come and gone.
    if (--perAddress[address] <= 0) perAddress.erase(address);
}

void FileServer::Run() {
    std::vector<pollfd> polls;
    for (int fd : listeners) polls.push_back({fd, POLLIN, 0});
    while (!stopping.load()) {
        // The 200 ms limit is how Stop takes effect: it only sets a flag, which the loop condition
        // reads after each poll.
        const int n = ::poll(polls.data(), polls.size(), 200);
        if (n <= 0) continue;
        for (auto& p : polls) {
            if (!(p.revents & POLLIN)) continue;
            sockaddr_storage peer{};
            socklen_t size = sizeof peer;
            const int fd = ::accept4(p.fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                // Out of descriptors: give the connections time to end instead of spinning.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            std::string address = AddressOf(peer);
            if (!Admit(address)) {
                ::close(fd);  // over its share: refused at once, holding nothing
                continue;
            }
            // Raised before the thread exists, so the destructor cannot read zero while one is
            // just starting.
            ++threads;
            try {
                // The address is captured by value because the loop's variable is gone long before
                // the thread ends. Serve closes fd on all its paths; the thread count drops last,
                // as the destructor takes it as the sign that the thread is done with the server.
                std::thread([this, fd, address] {
                    Serve(fd, address);
                    Leave(address);
                    --threads;
                }).detach();
            } catch (const std::system_error&) {
                // No thread to be had (a process or memory limit): this client is refused, the
                // server goes on.
                ::close(fd);
                // The thread that would have undone Admit and the count never started, so both are
                // undone here.
                Leave(address);
                --threads;
            }
        }
    }
}

// Owns fd and handles up to 1000 requests on it. Early returns call `finish` themselves, while a
// break or the end of the loop reaches the call at the bottom, so it runs once.
void FileServer::Serve(int fd, std::string address) {
    const int on = 1;
    // Sends small segments without waiting for earlier ones to be acknowledged, which helps short
    // answers.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Connection c;
    c.fd = fd;
    c.stopping = &stopping;
    c.ssl = SSL_new(static_cast<SSL_CTX*>(context));
    if (!c.ssl) {
        ::close(fd);
        return;
    }
    SSL_set_fd(c.ssl, fd);
    auto finish = [&] {
        if (!c.broken) SSL_shutdown(c.ssl);  // one try at close_notify; never waits
        // SSL_set_fd does not pass ownership of the socket, so freeing ssl leaves fd open for the
        // close that follows.
        SSL_free(c.ssl);
        ::close(fd);
        ERR_clear_error();
    };
    // The handshake is part of the first request's head: it has headerSeconds in all.
    auto deadline = Clock::now() + std::chrono::seconds(limits.headerSeconds);
    if (!c.Accept(deadline)) {
        // Drive leaves `broken` false on a time-out, but SSL_shutdown must not be called on an
        // unfinished handshake, so it is set here.
        c.broken = true;
        finish();
        return;
    }
    for (int served = 0; served < 1000 && !stopping.load(); ++served) {
        // Poll sees only the socket. A next request may already sit in c.buffer or decrypted
        // inside OpenSSL, and waiting for the socket would then stall it.
        if (served > 0) {
            // Between requests a connection may idle for idleSeconds; the next head then has
            // headerSeconds from its first byte.
            if (c.buffer.empty() && SSL_pending(c.ssl) == 0 &&
                !WaitFor(fd, POLLIN, Clock::now() + std::chrono::seconds(limits.idleSeconds), stopping)) {
                finish();
                return;
            }
            deadline = Clock::now() + std::chrono::seconds(limits.headerSeconds);
        }
        // The request head, within its deadline: a client that trickles it is dropped.
        std::size_t end = std::string::npos;
        // Searches before reading, since the buffer may hold a whole further request. The size is
        // tested before each read, so with the default limit the buffer can reach 16384 + 4096 =
        // 20480 bytes.
        while ((end = c.buffer.find("\r\n\r\n")) == std::string::npos) {
            if (c.buffer.size() > limits.maxHeaderBytes) {
                finish();
                return;
            }
            char chunk[4096];
            const int n = c.Read(chunk, sizeof chunk, deadline);
            if (n <= 0) {
                finish();
                return;
            }
            c.buffer.append(chunk, static_cast<std::size_t>(n));
        }
        const std::string head = c.buffer.substr(0, end);
        // Removes the head and its four-byte end mark; what stays is the start of the next
        // request.
        c.buffer.erase(0, end + 4);

        // `extra` must be whole header lines, each ending in "\r\n". `length` is what
        // Content-Length announces; the body, if any, is sent separately, so HEAD can announce a
        // size and send nothing.
        auto answer = [&](int status, const char* reason, const std::string& extra, std::uint64_t length,
                          bool close) {
            std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extra +
                               "Content-Length: " + std::to_string(length) + "\r\n" +
                               (close ? "Connection: close\r\n" : "Connection: keep-alive\r\n") + "\r\n";
            return c.WriteAll(text.data(), text.size(), limits.ioSeconds);
        };
        std::string method, target;
        const auto lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        {
            // In "GET /a/b HTTP/1.1" the spaces are at 3 and 8, so the target is the 8 - 3 - 1 = 4
            // characters from index 4.
            const auto a = requestLine.find(' ');
            const auto b = a == std::string::npos ? a : requestLine.find(' ', a + 1);
            if (b == std::string::npos) {
                answer(400, "Bad Request", "", 0, true);
                finish();
                return;
            }
            method = requestLine.substr(0, a);
            target = requestLine.substr(a + 1, b - a - 1);
        }
        std::map<std::string, std::string> headers;
        bool badHeader = false;
        // The head has no closing "\r\n", so its last line runs to the end; `at` then passes
        // head.size() and stops the loop.
        for (std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2; at < head.size();) {
            auto next = head.find("\r\n", at);
            if (next == std::string::npos) next = head.size();
            const std::string line = head.substr(at, next - at);
            at = next + 2;
            const auto colon = line.find(':');
            if (colon == std::string::npos) {
                badHeader = true;
                continue;
            }
            // Names are stored in lower case so lookups ignore case; of a repeated header the last
            // value stays.
            headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
        }
        bool keepAlive = Lower(headers["connection"]) != "close";
        // Runs on the connection's own thread, so `log` may be called from several threads at once
        // and must cope with that.
        auto logLine = [&](int status, std::uint64_t bytes) {
            if (log)
                log(address + " " + Printable(method) + " " + Printable(target) + " " + std::to_string(status) + " " +
                    std::to_string(bytes));
        };
        // Control bytes anywhere in the target, raw or escaped, are refused before any lookup.
        std::string pathPart = target.substr(0, target.find('?'));
        // The query is cut off before decoding, so an escaped "%3F" stays part of the file name.
        // Refusing control bytes here also means c_str() below sees the full path, as no NUL can
        // cut it short.
        auto decoded = DecodePath(pathPart);
        bool control = badHeader;
        // Covers the whole target, including the query, which DecodePath does not see.
        for (unsigned char ch : target) control = control || IsControl(ch);
        // The leading slash is needed because the path is appended directly to root: without it,
        // "-old/x" would name a sibling folder.
        if (control || !decoded || decoded->empty() || decoded->front() != '/') {
            answer(400, "Bad Request", "", 0, true);
            logLine(400, 0);
            finish();
            return;
        }
        // Closes the connection, because unread body bytes would otherwise be taken for the next
        // request's head.
        if (headers.count("content-length") || headers.count("transfer-encoding")) {
            // Only GET and HEAD are served; a body is never read.
            answer(400, "Bad Request", "", 0, true);
            logLine(400, 0);
            finish();
            return;
        }
        if (method != "GET" && method != "HEAD") {
            answer(405, "Method Not Allowed", "Allow: GET, HEAD\r\n", 0, !keepAlive);
            logLine(405, 0);
            if (!keepAlive) break;
            continue;
        }
        // Resolved with every link followed; served only when it lands inside the folder.
        char resolved[PATH_MAX];
        const std::string candidate = root + *decoded;
        struct stat info {};
        int file = -1;
        // The character after the prefix must be a slash: with root "/srv/data", "/srv/data2/x"
        // matches all nine characters but has a '2' there. The folder itself has the string's end
        // there and gets a 404.
        if (::realpath(candidate.c_str(), resolved) && std::strncmp(resolved, root.c_str(), root.size()) == 0 &&
            resolved[root.size()] == '/') {
            file = ::open(resolved, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            // Asks the open descriptor, not the path, so size and time belong to the very file
            // that is read below.
            if (file >= 0 && (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))) {
                ::close(file);
                file = -1;
            }
        }
        if (file < 0) {
            const bool ok = answer(404, "Not Found", "", 0, !keepAlive);
            logLine(404, 0);
            if (!ok || !keepAlive) break;
            continue;
        }
        const auto size = static_cast<std::uint64_t>(info.st_size);
        char etagText[64];
        // Size and modification time in nanoseconds, both in hex: 4096 bytes changed at 1 s and 5
        // ns give "1000-3b9aca05". A change of either gives a new tag.
        std::snprintf(etagText, sizeof etagText, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                          static_cast<unsigned long long>(info.st_mtim.tv_nsec));
        const std::string etag = etagText;
        std::optional<Range> range;
        bool unsatisfiable = false;
        if (auto it = headers.find("range"); it != headers.end()) {
            const auto ifRange = headers.find("if-range");
            // A client resuming a download sends the tag it knows; if the file has changed, the
            // range is dropped, so it does not join pieces of two versions.
            if (ifRange == headers.end() || ifRange->second == etag) range = ParseRange(it->second, size, unsatisfiable);
        }
        const std::string common = "ETag: " + etag + "\r\nAccept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\n";
        if (unsatisfiable) {
            ::close(file);
            const bool ok = answer(416, "Range Not Satisfiable", "Content-Range: bytes */" + std::to_string(size) + "\r\n" + common, 0, !keepAlive);
            logLine(416, 0);
            if (!ok || !keepAlive) break;
            continue;
        }
        // For the range 200 to 499, `from` is 200 and `length` is 499 - 200 + 1 = 300.
        const std::uint64_t from = range ? range->first : 0;
        const std::uint64_t length = range ? range->last - range->first + 1 : size;
        const int status = range ? 206 : 200;
        const std::string extra =
            range ? "Content-Range: bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" +
                        std::to_string(size) + "\r\n" + common
                  : common;
        bool ok = answer(status, range ? "Partial Content" : "OK", extra, length, !keepAlive);
        std::uint64_t sent = 0;
        if (ok && method == "GET") {
            std::vector<char> buffer(256 * 1024);
            while (sent < length) {
                // Reads at an explicit offset, never more than what is left of the announced
                // length, even if the file has grown.
                const ssize_t n = ::pread(file, buffer.data(), std::min<std::uint64_t>(buffer.size(), length - sent),
                                          static_cast<off_t>(from + sent));
                // A file that shrank meanwhile gives n == 0. Fewer bytes than announced have then
                // gone out, so the connection must end: the client would take the next answer for
                // the rest of this body.
                if (n <= 0 || !c.WriteAll(buffer.data(), static_cast<std::size_t>(n), limits.ioSeconds)) {
                    ok = false;
                    break;
                }
                sent += static_cast<std::uint64_t>(n);
            }
        }
        ::close(file);
        // Counts body bytes handed to TLS: 0 for HEAD, and less than `length` when a transfer
        // broke off.
        logLine(status, sent);
        if (!ok || !keepAlive) break;
    }
    finish();
}

}  // namespace AssetServer
