#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <poll.h>

namespace Corvane::Bench {

// One sender and one receiver of a transport, joined through the lossy relay: the sender
// connects to the relay, the relay forwards to the receiver. Messages go one way only
// (sender → receiver); the transport's own acknowledgements and keep-alives travel back
// through the relay as well. The two ends run on two threads, as two machines would: the
// sender side (Connect, Send, SenderReceive, SenderFlush) on one, ReceiverTurn on the other.
// Listen comes first, before either thread runs; Problems and Details after both stopped.
class TransportPair {
public:
    // Called on the receiver's thread for every delivered message.
    using Delivery = std::function<void(const uint8_t* data, size_t size)>;

    virtual ~TransportPair() = default;

    virtual const char* Name() const = 0;
    // Opens the receiver on 127.0.0.1; its port is what the relay forwards to.
    virtual bool Listen(std::string& error) = 0;
    virtual uint16_t ReceiverPort() const = 0;
    // Starts connecting the sender to the relay; Connected() turns true once both ends may
    // exchange messages. Safe to ask from either thread.
    virtual bool Connect(uint16_t relayPort, std::string& error) = 0;
    virtual bool Connected() const = 0;
    // Queues one reliable message (raw UDP: sends one datagram). False: not accepted now.
    virtual bool Send(const uint8_t* data, size_t size) = 0;
    // Sender side of one loop turn, in two halves around the application's sends: read the
    // socket, then let the transport emit what is due.
    virtual void SenderReceive() = 0;
    virtual void SenderFlush() = 0;
    // Receiver side of one loop turn: read the socket, deliver, emit what is due.
    virtual void ReceiverTurn() = 0;
    // Sleeps until a datagram is waiting for that side, its transport has a timer due, or
    // `maxMs` passed (the idle pause of a loop turn with nothing to do); by default a plain wait
    // on the side's socket.
    virtual void SenderWait(uint32_t maxMs) = 0;
    virtual void ReceiverWait(uint32_t maxMs) = 0;
    // Problems the transport reported (disconnects, errors); empty when all went well.
    virtual std::string Problems() const = 0;
    // Figures of this transport worth printing next to the results (e.g. retransmissions).
    virtual std::string Details() const { return {}; }
    // Bytes both ends put on the wire (datagram payloads), 0 when the transport does not say.
    virtual uint64_t BytesSent() const { return 0; }

    Delivery onDeliver;

protected:
    // Waits up to `maxMs` for `socket` to turn readable.
    static void WaitReadable(int socket, uint32_t maxMs) {
        pollfd descriptor{socket, POLLIN, 0};
        ::poll(&descriptor, socket >= 0 ? 1 : 0, int(maxMs));
    }

public:
    // Round trips: set before Listen, the receiver sends every delivered message back on the
    // same channel, and the sender gets it through onEcho (on the sender's thread, inside
    // SenderReceive).
    bool echo = false;
    Delivery onEcho;
};

}  // namespace Corvane::Bench
