// corvane-assets at the HTTP level, as a hostile client would meet it: raw requests over TLS on
// loopback (verified against the CA made at test time), from chosen source addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Tests/Framework/AssetServerProcess.h"

namespace {

// One TLS connection from `source` (an IPv4 or IPv6 loopback address) to the server.
class Client {
public:
    Client(const std::string& source, const std::string& target, int port, const std::string& ca) {
        const bool v6 = target.find(':') != std::string::npos;
        fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval tv{10, 0};  // every read below ends by itself
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (v6) {
            sockaddr_in6 to{};
            to.sin6_family = AF_INET6;
            to.sin6_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET6, target.c_str(), &to.sin6_addr);
            connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        } else {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, source.c_str(), &from.sin_addr);
            ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET, target.c_str(), &to.sin_addr);
            connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        }
        context = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context, ca.c_str(), nullptr);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
    }
    ~Client() {
        SSL_free(ssl);
        SSL_CTX_free(context);
        ::close(fd);
    }
    bool Handshake() { return connected && SSL_connect(ssl) == 1; }
    bool Send(const std::string& text) { return SSL_write(ssl, text.data(), static_cast<int>(text.size())) > 0; }
    /// Everything until the server closes (or 10 s pass).
    std::string ReadAll() {
        std::string out;
        char buffer[16384];
        for (;;) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    int fd = -1;
    bool connected = false;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
};

struct Answer {
    int status = 0;
    std::string head;
    std::string body;
};

Answer Parse(const std::string& raw) {
    Answer answer;
    const auto end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return answer;
    answer.status = std::stoi(raw.substr(9, 3));
    answer.head = raw.substr(0, end);
    answer.body = raw.substr(end + 4);
    return answer;
}

std::string Header(const Answer& answer, const std::string& name) {
    const auto at = answer.head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 4;
    return answer.head.substr(from, answer.head.find("\r\n", from) - from);
}

}  // namespace

class AssetServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::signal(SIGPIPE, SIG_IGN);  // writes to connections the server closed fail instead
        folder = new TestSupport::TempFolder();
        std::filesystem::create_directories(folder->path + "/www/Linux");
        TestSupport::WriteFile(folder->path + "/www/Linux/bundle", "0123456789abcdef");
        TestSupport::WriteFile(folder->path + "/www/Linux/bundle.json", "{}");
        TestSupport::WriteFile(folder->path + "/secret", "outside the served folder");
        std::filesystem::create_symlink(folder->path + "/secret", folder->path + "/www/Linux/out");
        std::filesystem::create_symlink("/etc/passwd", folder->path + "/www/Linux/passwd");
        std::filesystem::create_symlink("bundle", folder->path + "/www/Linux/alias");
        server = new TestSupport::AssetServerProcess(CORVANE_ASSETS_PROGRAM, folder->path + "/www",
                                                     folder->path + "/certs",
                                                     {"--per-address", "4", "--header-timeout", "2"});
    }
    static void TearDownTestSuite() {
        delete server;
        delete folder;
    }

    static Answer Request(const std::string& text, const std::string& source = "127.0.0.1",
                          const std::string& target = "127.0.0.1") {
        Client client(source, target, server->port, server->caFile);
        if (!client.Handshake()) return {};
        client.Send(text);
        return Parse(client.ReadAll());
    }
    static std::string Get(const std::string& path, const std::string& extra = {}) {
        return "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra + "\r\n";
    }

    static inline TestSupport::TempFolder* folder = nullptr;
    static inline TestSupport::AssetServerProcess* server = nullptr;
};

TEST_F(AssetServerTest, ServesOnlyRegularFilesInsideItsFolderAndRefusesControlBytes) {
    struct Case {
        std::string target;
        int status;
    };
    const Case cases[] = {
        {"/Linux/bundle", 200},
        {"/Linux/alias", 200},                   // a link that stays inside
        {"/Linux/out", 404},                     // a link to a file outside the folder
        {"/Linux/passwd", 404},                  // a link to /etc/passwd
        {"/Linux/../../secret", 404},            // dot segments out of the folder
        {"/Linux/%2e%2e/%2e%2e/secret", 404},    // the same, escaped
        {"/Linux/bundle.json%00.txt", 400},      // NUL
        {"/Linux/bundle%0d%0aX: y", 400},        // CR LF
        {"/Linux/bundle%7f", 400},               // DEL
        {"/Linux/bad%zz", 400},                  // a broken escape
        {"/Linux", 404},                         // a folder
        {"/Linux/missing", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const Answer answer = Request(Get(c.target));
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(answer.body, "0123456789abcdef");
        }
        EXPECT_EQ(answer.body.find("outside"), std::string::npos);
        EXPECT_EQ(answer.body.find("root:"), std::string::npos);
    }
    EXPECT_EQ(Request("POST /Linux/bundle HTTP/1.1\r\nConnection: close\r\n\r\n").status, 405);
}

TEST_F(AssetServerTest, AnswersOneRangeAtMostAndNeverMoreThanTheFile) {
    const Answer whole = Request(Get("/Linux/bundle"));
    const std::string etag = Header(whole, "ETag");
    ASSERT_FALSE(etag.empty());
    std::string many = "Range: bytes=0-";
    for (int i = 0; i < 1000; ++i) many += ",0-15";
    struct Case {
        const char* what;
        std::string extra;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"one range", "Range: bytes=2-5\r\n", 206, "2345"},
        {"from an offset", "Range: bytes=10-\r\n", 206, "abcdef"},
        {"the last bytes", "Range: bytes=-3\r\n", 206, "def"},
        {"a thousand overlapping ranges", many + "\r\n", 200, "0123456789abcdef"},
        {"If-Range with the file's ETag", "Range: bytes=10-\r\nIf-Range: " + etag + "\r\n", 206, "abcdef"},
        {"If-Range with another ETag", "Range: bytes=10-\r\nIf-Range: \"old\"\r\n", 200, "0123456789abcdef"},
        {"past the end", "Range: bytes=99-\r\n", 416, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = Request(Get("/Linux/bundle", c.extra));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
    }
    EXPECT_EQ(Header(Request(Get("/Linux/bundle", "Range: bytes=2-5\r\n")), "Content-Range"), "bytes 2-5/16");
}

// Slow clients from one address hold at most their own share of connections, and a client that
// trickles its request is dropped after the head time-out; others are served meanwhile.
TEST_F(AssetServerTest, SlowClientsCannotStarveOthers) {
    std::vector<std::unique_ptr<Client>> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(std::make_unique<Client>("127.0.0.3", "127.0.0.1", server->port, server->caFile));
        ASSERT_TRUE(slow.back()->connected);
    }
    // Another address is served at once, however many the slow one holds.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Request(Get("/Linux/bundle"), "127.0.0.2").status, 200);
    // The slow address got its share (4) and no more: the others were closed unanswered.
    int handshakes = 0;
    for (auto& client : slow) handshakes += client->Handshake() ? 1 : 0;
    EXPECT_LE(handshakes, 4);
    // One that trickles its head is dropped after the head time-out (2 s), unanswered.
    Client trickle("127.0.0.4", "127.0.0.1", server->port, server->caFile);
    ASSERT_TRUE(trickle.Handshake());
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    for (int i = 0; i < 20 && !closed; ++i) {
        closed = !trickle.Send("G");
        char byte;
        if (!closed) {
            timeval tv{0, 500000};
            setsockopt(trickle.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            const int n = SSL_read(trickle.ssl, &byte, 1);
            closed = n == 0 || (n < 0 && SSL_get_error(trickle.ssl, n) != SSL_ERROR_WANT_READ &&
                                errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
}

TEST_F(AssetServerTest, ListensOnBothLoopbackFamiliesAndRefusesATakenPort) {
    if (Client probe("::1", "::1", server->port, server->caFile); probe.connected) {
        EXPECT_TRUE(probe.Handshake());  // the certificate covers ::1
        probe.Send(Get("/Linux/bundle"));
        EXPECT_EQ(Parse(probe.ReadAll()).status, 200);
    }
    // A second server on the same port refuses to start, with exit code 3 and a reason.
    const std::string command = std::string(CORVANE_ASSETS_PROGRAM) + " serve " + folder->path + "/www --port " +
                                std::to_string(server->port) + " --certs " + folder->path + "/certs 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(output.find("Address already in use"), std::string::npos) << output;
    EXPECT_EQ(output.find("serving"), std::string::npos) << output;
}

namespace {

// Whether the server has closed `fd` (end of stream, or a reset), without waiting.
bool PeerClosed(int fd) {
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Sends `bytes` one at a time, 200 ms apart, until the server closes the connection or the bytes
// run out; returns how long the server took to close it (nullopt: it never did).
std::optional<std::chrono::milliseconds> Trickle(int fd, const std::string& bytes) {
    const auto start = std::chrono::steady_clock::now();
    for (char byte : bytes) {
        if (PeerClosed(fd) || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

}  // namespace

// A client that sends a TLS record byte by byte (its hello, or an encrypted request) makes
// progress on every read, yet the head time-out (2 s) counts from the start and drops it.
TEST_F(AssetServerTest, ARecordTrickledByteByByteIsDroppedAfterTheHeadTimeout) {
    {
        SCOPED_TRACE("the hello of the handshake");
        Client client("127.0.0.5", "127.0.0.1", server->port, server->caFile);
        ASSERT_TRUE(client.connected);
        // A handshake record header that announces 512 bytes, then the bytes of the hello.
        std::string hello = std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + std::string(501, 'h');
        const auto closed = Trickle(client.fd, hello.substr(0, 60));
        ASSERT_TRUE(closed.has_value()) << "still open after 12 s";
        EXPECT_LT(*closed, std::chrono::seconds(6));
    }
    {
        SCOPED_TRACE("an encrypted request");
        Client client("127.0.0.5", "127.0.0.1", server->port, server->caFile);
        ASSERT_TRUE(client.Handshake());
        // The request is encrypted into memory and its record sent a byte at a time.
        BIO* memory = BIO_new(BIO_s_mem());
        SSL_set0_wbio(client.ssl, memory);
        const std::string request = Get("/Linux/bundle");
        ASSERT_GT(SSL_write(client.ssl, request.data(), static_cast<int>(request.size())), 0);
        char* data = nullptr;
        const long size = BIO_get_mem_data(memory, &data);
        const std::string record(data, static_cast<std::size_t>(size));
        // All but the last byte: the request is never complete.
        const auto closed = Trickle(client.fd, record.substr(0, std::min<std::size_t>(record.size() - 1, 60)));
        ASSERT_TRUE(closed.has_value()) << "still open after 12 s";
        EXPECT_LT(*closed, std::chrono::seconds(6));
    }
}

// Keep-alive: requests sent together in one record, and one request split over two records with
// a pause between, are all answered in order on the same connection.
TEST_F(AssetServerTest, PipelinedAndSplitRequestsOnOneConnectionAreAllAnswered) {
    Client client("127.0.0.6", "127.0.0.1", server->port, server->caFile);
    ASSERT_TRUE(client.Handshake());
    const std::string keep = "GET /Linux/bundle HTTP/1.1\r\nHost: x\r\nRange: bytes=0-1\r\n\r\n";
    ASSERT_TRUE(client.Send(keep + keep));
    const std::string last = Get("/Linux/bundle.json");
    ASSERT_TRUE(client.Send(last.substr(0, 20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(client.Send(last.substr(20)));
    const std::string all = client.ReadAll();
    std::vector<int> statuses;
    for (std::size_t at = all.find("HTTP/1.1 "); at != std::string::npos; at = all.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::stoi(all.substr(at + 9, 3)));
    EXPECT_EQ(statuses, (std::vector<int>{206, 206, 200}));
    EXPECT_EQ(all.substr(all.size() - 2), "{}");
}

// SIGTERM ends the server at once, even while a client holds a connection in the middle of its
// handshake and the time-outs are long.
TEST(AssetServerShutdown, SigtermEndsTheServerWhileAClientIsMidHandshake) {
    std::signal(SIGPIPE, SIG_IGN);
    TestSupport::TempFolder folder;
    std::filesystem::create_directories(folder.path + "/www");
    TestSupport::AssetServerProcess server(CORVANE_ASSETS_PROGRAM, folder.path + "/www", folder.path + "/certs",
                                           {"--header-timeout", "120", "--io-timeout", "120"});
    Client client("127.0.0.1", "127.0.0.1", server.port, server.caFile);
    ASSERT_TRUE(client.connected);
    const std::string partial("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    ASSERT_EQ(::send(client.fd, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server is inside the handshake
    const auto start = std::chrono::steady_clock::now();
    const int status = server.Terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Control bytes of a refused request are escaped in the server's log, so a client cannot write
// log lines of its own (here a forged "served" line after a raw line feed).
TEST_F(AssetServerTest, ARefusedRequestCannotForgeLogLines) {
    const std::string request = "GET /Linux/x\n127.0.0.9\tGET\t/forged HTTP/1.1\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(Request(request, "127.0.0.7").status, 400);
    // Lines of earlier tests may still come in: only this client's address and the forged one count.
    std::vector<std::string> mine;
    for (int i = 0; i < 100 && mine.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mine.clear();
        for (const auto& line : server->requests())
            if (line.rfind("127.0.0.7 ", 0) == 0 || line.rfind("127.0.0.9", 0) == 0) mine.push_back(line);
    }
    EXPECT_EQ(mine, std::vector<std::string>{"127.0.0.7 GET /Linux/x\\x0a127.0.0.9\\x09GET\\x09/forged 400 0"});
}
