#pragma once

#include <atomic>
#include <memory>

#include "TransportPair.h"
#include <corvane/udp/Client.h>
#include <corvane/udp/Server.h>

namespace Corvane::Bench {

// Corvane's reliable UDP with the library's default Setting (the transport's defaults:
// 1200-byte datagrams, 4096-segment windows both ways, 10 ms flush interval, no-delay on,
// fast resend after 2 skipped acknowledgements, congestion window off, 7361536-byte socket
// buffers), or the setting given (named by its modes: corvane_lowlatency, corvane_redundant,
// ...). The receiver is a Server on its dual-stack socket, the sender a Client that
// connects to the relay on 127.0.0.1. Messages travel on Channel::Reliable.
class CorvanePair final : public TransportPair {
public:
    explicit CorvanePair(const Udp::Setting& setting = Udp::Setting());

    // Sends the library's information lines nowhere and keeps warnings and errors as problems.
    static void QuietLog();

    const char* Name() const override { return name.c_str(); }
    bool Listen(std::string& error) override;
    uint16_t ReceiverPort() const override { return server->GetPort(); }
    bool Connect(uint16_t relayPort, std::string& error) override;
    bool Connected() const override { return clientConnected && serverConnected; }
    bool Send(const uint8_t* data, size_t size) override;
    void SenderReceive() override;
    void SenderFlush() override;
    void ReceiverTurn() override;
    // Client::Wait and Server::Wait: the next datagram or the session's next timer.
    void SenderWait(uint32_t maxMs) override { client->Wait(maxMs); }
    void ReceiverWait(uint32_t maxMs) override { server->Wait(maxMs); }
    std::string Problems() const override;
    std::string Details() const override;
    uint64_t BytesSent() const override;

private:
    Udp::Setting setting;
    std::string name;
    std::unique_ptr<Udp::Server> server;
    std::atomic<int32_t> serverId{0};
    std::unique_ptr<Udp::Client> client;
    std::atomic<bool> clientConnected{false};
    std::atomic<bool> serverConnected{false};
    std::string clientProblems;  // sender thread
    std::string serverProblems;  // receiver thread
};

}  // namespace Corvane::Bench
