#pragma once

#include "TransportPair.h"

#include <vector>

namespace Corvane::Bench {

// Plain datagrams with no reliability: the ceiling of what the relay path carries.
class RawPair final : public TransportPair {
public:
    RawPair();
    ~RawPair() override;

    const char* Name() const override { return "raw"; }
    bool Listen(std::string& error) override;
    uint16_t ReceiverPort() const override { return receiverPort; }
    bool Connect(uint16_t relayPort, std::string& error) override;
    bool Connected() const override { return senderSocket >= 0; }
    bool Send(const uint8_t* data, size_t size) override;
    void SenderReceive() override;
    void SenderFlush() override {}
    void ReceiverTurn() override;
    void SenderWait(uint32_t maxMs) override { WaitReadable(senderSocket, maxMs); }
    void ReceiverWait(uint32_t maxMs) override { WaitReadable(receiverSocket, maxMs); }
    std::string Problems() const override { return {}; }

private:
    int receiverSocket = -1;
    int senderSocket = -1;
    uint16_t receiverPort = 0;
    std::vector<std::vector<uint8_t>> buffers;
};

}  // namespace Corvane::Bench
