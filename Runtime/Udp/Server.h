#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <corvane/udp/ByteSegment.h>
#include <corvane/udp/Channel.h>
#include <corvane/udp/Clock.h>
#include <corvane/udp/Connection.h>
#include <corvane/udp/DisconnectReason.h>
#include <corvane/udp/EndPoint.h>
#include <corvane/udp/LogLimiter.h>
#include <corvane/udp/Setting.h>
#include <corvane/udp/SipHash.h>

namespace Corvane::Udp {

// The server end: one UDP socket (dual-stack unless bound to one address) and one session per
// sender, looked up by the sender's full address and port. Drive it from one thread:
// EarlyUpdate() drains the socket (at most `receiveBudget` datagrams) and delivers,
// AfterUpdate() flushes.
//
// Strangers cost nothing: a datagram from a sender without a session is classified without
// allocating. A well-formed client handshake is answered at once and forgotten; the answer's
// cookie is a keyed hash of the sender's address and port, a secret drawn when the server is
// made and the current time slot, so the session is created only when a datagram stamped with
// that cookie comes back from the same address (the proof that the sender receives there). The
// answer is smaller than twice the handshake, and a handshake gets exactly one. A proven new
// session at the address of an older one replaces it at once (its end is reported as
// Replaced), unless the older one is less than a ping interval old; a spoofer, who never sees
// the answer, can replace nobody. A sender beyond the connection limit gets a goodbye instead
// of an answer (smaller than its handshake), so its client ends at once with ServerFull.
// Warnings a stranger can trigger are rate-limited. Callbacks may call back into the server (Send, Disconnect, Input).
class Server {
public:
    using ConnectedCallback = std::function<void(std::int32_t id)>;
    using DisconnectedCallback = std::function<void(std::int32_t id, DisconnectReason reason)>;
    using ReceiveCallback = std::function<void(std::int32_t id, ByteSegment message, Channel channel)>;
    // For the server and its peers. Empty: the steady clock.
    using Clock = Udp::Clock;

    // What the server turned away, for monitoring.
    struct Statistics {
        std::uint64_t junk = 0;                    // unknown sender: neither a client handshake nor a proof
        std::uint64_t oversized = 0;               // larger than a datagram may be
        std::uint64_t wrongCookie = 0;             // known sender, stamped with neither its cookie nor a new valid one
        std::uint64_t refusedConnectionsFull = 0;  // handshakes or proofs beyond maxConnections
        std::uint64_t handshakesAnswered = 0;      // stateless answers (each one datagram)
        std::uint64_t replaced = 0;                // sessions replaced by a proven new session at their address
        std::uint64_t unprovenBytesReceived = 0;   // in the handshakes answered
        std::uint64_t unprovenBytesSent = 0;       // in the answers
        std::uint64_t datagramsReceived = 0;       // everything read from the socket
        std::uint64_t datagramsSent = 0;           // handed to the socket
        std::uint64_t sendCalls = 0;               // system calls that sent them
    };

    Server(const Setting& setting, ConnectedCallback onConnected, DisconnectedCallback onDisconnected,
           ReceiveCallback onReceive, Clock clock = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts listening on `port` on every address, IPv4 and IPv6 (0 picks a free port, see GetPort).
    void Connect(std::uint16_t port);
    // Starts listening on one address: "" or "::" means every address (dual-stack), an IPv4 or
    // IPv6 literal that address only.
    void Connect(const std::string& bindAddress, std::uint16_t port);
    void Disconnect(std::int32_t id, DisconnectReason reason = DisconnectReason::Local);
    void Send(std::int32_t id, ByteSegment segment, Channel channel);
    // One datagram from the socket; `segment` is empty for a datagram dropped as oversized.
    // (EarlyUpdate reads in batches; this is the single-datagram form of the same.)
    bool TryReceive(EndPoint& sender, ByteSegment& segment);
    // Datagrams leave at the end of EarlyUpdate, AfterUpdate and Input, all of one call in as few
    // system calls as the system allows (see Setting::sendBatch). Send and Disconnect called
    // from outside them queue their datagrams for the end of the next one (or FlushSends, Wait,
    // StopServer), so that a tick's sends and its flush leave together.
    void EarlyUpdate();
    void AfterUpdate();
    void StopServer();
    // Sends what is queued now (nothing while one of the calls above is running).
    void FlushSends();

    // Sleeps until a datagram is waiting on the socket, a session's next timer is due
    // (NextTimeoutMs) or `maxMs` passed, whichever comes first; true when a datagram is waiting.
    // Without a socket it just sleeps up to `maxMs`.
    bool Wait(std::uint32_t maxMs);
    // Milliseconds until some session needs EarlyUpdate/AfterUpdate for a timer of its own (a
    // ping, a flush with something to send, a time-out; 0: now), Protocol::NOTHING_DUE when none.
    std::uint32_t NextTimeoutMs() const;
    // The listening socket's descriptor, -1 while not listening, for programs that run their own
    // event loop: wait for it to turn readable or for NextTimeoutMs, then call EarlyUpdate and
    // AfterUpdate as usual. Only wait on it.
    int Socket() const { return socket; }

    // Handles one datagram from `sender` exactly as EarlyUpdate does for a datagram it read.
    void Input(const EndPoint& sender, ByteSegment datagram);

    bool IsActive() const { return socket >= 0; }
    // The bound port while listening, else 0.
    std::uint16_t GetPort() const;
    // Announced connections that have not been forgotten yet.
    std::size_t ConnectionCount() const { return established; }
    std::vector<std::int32_t> ConnectionIds() const;
    // An announced connection (also while its disconnect is being reported), or null.
    const Connection* GetConnection(std::int32_t id) const;
    const Statistics& GetStatistics() const { return statistics; }
    // Heap bytes held for sessions: peers, connection records, tables.
    std::size_t MemoryBytes() const;
    const Setting& GetSetting() const { return setting; }

    // True for the first datagram of a conforming client: reliable channel, zero cookie, a push
    // segment of serial number 0 carrying a 5-byte Handshake message with the client's (zero)
    // cookie. Reads only the bytes.
    static bool IsHandshakeDatagram(ByteSegment datagram);
    // The cookie this server answers a handshake from `sender` with now (never zero). A datagram
    // from `sender` stamped with it proves the address, and creates the session.
    std::int32_t AnswerCookie(const EndPoint& sender) const;

    ConnectedCallback OnConnected;
    DisconnectedCallback OnDisconnected;
    ReceiveCallback OnReceive;

private:
    enum LogKind : std::size_t { LogJunk, LogOversized, LogCookie, LogFull, LogHandshake, LogInput, LogKinds };

    // The address table holds only the connection pointers and is searched by address: the
    // key is the connection's own endpoint, not a second copy of it.
    struct EndPointHash {
        using is_transparent = void;
        std::uint64_t key;
        std::size_t operator()(const EndPoint& endPoint) const;
        std::size_t operator()(const Connection* connection) const { return (*this)(connection->endPoint); }
    };
    struct SameEndPoint {
        using is_transparent = void;
        bool operator()(const Connection* a, const Connection* b) const { return a->endPoint == b->endPoint; }
        bool operator()(const EndPoint& a, const Connection* b) const { return a == b->endPoint; }
        bool operator()(const Connection* a, const EndPoint& b) const { return a->endPoint == b; }
    };

    std::uint64_t Now() const;
    void ReceiveBatches(std::uint64_t now);
    void DroppedOversized(const EndPoint& sender, std::uint64_t now);
    void Process(const EndPoint& sender, ByteSegment datagram);
    void Answer(const EndPoint& sender, ByteSegment handshake, Connection* live, std::uint64_t now);
    // Tells a sender turned away at the connection limit so: a goodbye as message `serialNumber`
    // of its new session, stamped with its cookie.
    void Refuse(const EndPoint& sender, ByteSegment clientCookie, std::uint32_t serialNumber, std::uint64_t now);
    bool IsProof(const EndPoint& sender, ByteSegment datagram, std::uint32_t cookieField, std::uint64_t now) const;
    void Admit(const EndPoint& sender, ByteSegment datagram, Connection* live, std::uint64_t now);
    std::uint32_t Cookie(const EndPoint& sender, std::uint64_t slot, std::uint8_t variant) const;
    std::uint32_t AnswerCookie(const EndPoint& sender, const Connection* live, std::uint64_t now) const;
    void Compact();
    void Queue(ByteSegment datagram, const EndPoint& to);
    void SendQueued();
    void EndOfCall();
    std::int32_t NewId();
    void CreatePeer(Connection& connection, std::int32_t cookie);
    void PeerDisconnected(Connection& connection);
    void PeerSend(Connection& connection, ByteSegment datagram);

    // Asked by every session before the lines a sender can cause; declared first, so it outlives them.
    std::function<bool(Peer::Notice)> logGate;
    // Every live session in creation order; pointers into it stay valid until Compact().
    std::vector<std::unique_ptr<Connection>> connections;
    std::unordered_set<Connection*, EndPointHash, SameEndPoint> byEndPoint;
    std::unordered_map<std::int32_t, Connection*> byId;
    std::size_t established = 0;
    bool anyRemoved = false;
    int depth = 0;  // calls of ours on the stack; the table is only compacted at the outermost
    int socket = -1;
    std::vector<std::uint8_t> buffer;
    // EarlyUpdate reads the socket in batches (one system call for up to BATCH datagrams), so
    // that a flood costs as little per datagram as possible; allocated when listening starts.
    static constexpr std::size_t BATCH = 32;
    std::vector<std::uint8_t> batch;
    std::vector<EndPoint> batchSenders;
    std::vector<std::size_t> batchLengths;
    int receiving = 0;  // ReceiveBatches on the stack
    // Datagrams produced during the current call (every session's flush, handshake answers,
    // goodbyes), copied here and sent together when the outermost call ends: one system call
    // for a whole tick instead of one per datagram. Grown to the largest tick and kept.
    std::vector<std::uint8_t> outBytes;
    std::vector<std::size_t> outOffsets;
    std::vector<EndPoint> outTo;
    std::vector<ByteSegment> outViews;
    std::vector<std::string> sendErrors;  // of the batch being sent, logged after it
    bool sendBatchUnsupported = false;    // no sendmmsg here: one sendto per datagram
    Setting setting;
    Clock clock;
    std::uint64_t idState = 0;  // per-server secret stream of connection ids
    SipHash cookieHash;         // keyed with a per-server secret drawn at construction
    LogLimiter limiter;
    Statistics statistics;
};

}  // namespace Corvane::Udp
