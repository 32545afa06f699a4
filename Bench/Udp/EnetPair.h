#pragma once

#include "TransportPair.h"

#include <enet/enet.h>

#include <atomic>

namespace Corvane::Bench {

// The reference transport, set up to match Corvane's defaults as closely as its knobs allow:
// - one reliable channel (ENET_PACKET_FLAG_RELIABLE on channel 0), ordered like Corvane's;
// - datagrams of at most 1200 bytes (host mtu 1200, Corvane's maxTransferUnit);
// - socket send and receive buffers of 7361536 bytes requested on both hosts, as Corvane does;
// - incoming and outgoing bandwidth 0 (unlimited), which gives the largest reliable window
//   the protocol allows (ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE, 64 KB in transit);
// - packet throttle and peer time-outs left at the library's defaults, its tuned operating
//   point; no range coder or compressor (Corvane compresses nothing either);
// - a loop turn with nothing to do waits on the host's socket (as its service call would);
// - each host serviced every loop turn of its thread with a zero time-out until no event is
//   left, then flushed: the same rhythm in which Corvane gets its early and after updates.
class EnetPair final : public TransportPair {
public:
    EnetPair();
    ~EnetPair() override;

    const char* Name() const override { return "enet"; }
    bool Listen(std::string& error) override;
    uint16_t ReceiverPort() const override { return receiverPort; }
    bool Connect(uint16_t relayPort, std::string& error) override;
    bool Connected() const override { return senderConnected && receiverConnected; }
    bool Send(const uint8_t* data, size_t size) override;
    void SenderReceive() override;
    void SenderFlush() override;
    void ReceiverTurn() override;
    // On its socket, as its own service call waits.
    void SenderWait(uint32_t maxMs) override { WaitReadable(sender ? int(sender->socket) : -1, maxMs); }
    void ReceiverWait(uint32_t maxMs) override { WaitReadable(receiver ? int(receiver->socket) : -1, maxMs); }
    std::string Problems() const override { return senderProblems + receiverProblems; }

private:
    void Service(ENetHost* host, bool isReceiver);

    ENetHost* receiver = nullptr;
    ENetHost* sender = nullptr;
    ENetPeer* senderPeer = nullptr;
    uint16_t receiverPort = 0;
    std::atomic<bool> senderConnected{false};
    std::atomic<bool> receiverConnected{false};
    std::string senderProblems;    // sender thread
    std::string receiverProblems;  // receiver thread
};

}  // namespace Corvane::Bench
