/*
 * Runs two ENet hosts in one process, a receiver listening on loopback and a sender that connects
 * through the relay's port. Send queues reliable packets on channel 0, and Service drains a host's
 * events into connected flags, problem texts and the onDeliver and onEcho callbacks. Listen has to
 * succeed before ReceiverTurn, which uses the receiver without a null check, whereas the sender's
 * turns do nothing until Connect has made its host.
 */
#include "EnetPair.h"

namespace Corvane::Bench {

namespace {

constexpr int SOCKET_BUFFER_BYTES = 7361536;
constexpr enet_uint32 MTU = 1200;

void Configure(ENetHost* host) {
    host->mtu = MTU;
    // The buffer sizes are requests: the system may grant less, and the result isn't checked.
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, SOCKET_BUFFER_BYTES);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, SOCKET_BUFFER_BYTES);
}

struct EnetLibrary {
    EnetLibrary() { enet_initialize(); }
    ~EnetLibrary() { enet_deinitialize(); }
};

}  // namespace

// The function-local static initializes ENet once, with the first pair, and shuts it down at
// program exit, so later pairs share it.
EnetPair::EnetPair() { static EnetLibrary library; }

EnetPair::~EnetPair() {
    if (sender) {
        enet_host_destroy(sender);
    }
    if (receiver) {
        enet_host_destroy(receiver);
    }
}

bool EnetPair::Listen(std::string& error) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    receiver = enet_host_create(&address, 1, 1, 0, 0);
    if (!receiver) {
        error = "enet_host_create (receiver) failed";
        return false;
    }
    Configure(receiver);
    ENetAddress bound{};
    // The host was bound to port 0, so the port the system chose has to be asked from the socket.
    enet_socket_get_address(receiver->socket, &bound);
    receiverPort = bound.port;
    return true;
}

bool EnetPair::Connect(uint16_t relayPort, std::string& error) {
    sender = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!sender) {
        error = "enet_host_create (sender) failed";
        return false;
    }
    Configure(sender);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = relayPort;
    // This only starts the handshake; senderConnected turns true when Service sees the connect
    // event.
    senderPeer = enet_host_connect(sender, &address, 1, 0);
    if (!senderPeer) {
        error = "enet_host_connect failed";
        return false;
    }
    return true;
}

bool EnetPair::Send(const uint8_t* data, size_t size) {
    if (!senderConnected) {
        return false;
    }
    // ENet copies the data here, so the caller's buffer is free again on return. A successful
    // enet_peer_send takes over the packet; after a failed one it still belongs to this method and
    // must be destroyed.
    ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) {
        return false;
    }
    if (enet_peer_send(senderPeer, 0, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void EnetPair::Service(ENetHost* host, bool isReceiver) {
    ENetEvent event;
    // With a zero time-out this never waits; it ends when no event is left or on an error.
    while (enet_host_service(host, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                (isReceiver ? receiverConnected : senderConnected) = true;
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (isReceiver) {
                    receiverProblems += "receiver saw a disconnect; ";
                } else {
                    senderProblems += "sender disconnected; ";
                }
                (isReceiver ? receiverConnected : senderConnected) = false;
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (isReceiver && onDeliver) {
                    onDeliver(event.packet->data, event.packet->dataLength);
                }
                if (!isReceiver && onEcho) {
                    onEcho(event.packet->data, event.packet->dataLength);
                }
                // The callbacks above have run by now, since the packet may be gone after the
                // send. This branch must leave before the destroy below, or an echoed packet would
                // be freed twice.
                if (isReceiver && echo) {
                    // The received packet goes back as it is (ENet takes it over).
                    if (enet_peer_send(event.peer, 0, event.packet) != 0) enet_packet_destroy(event.packet);
                    break;
                }
                enet_packet_destroy(event.packet);
                break;
            default:
                break;
        }
    }
}

void EnetPair::SenderReceive() {
    if (sender) Service(sender, false);
}

void EnetPair::SenderFlush() {
    if (sender) enet_host_flush(sender);
}

void EnetPair::ReceiverTurn() {
    Service(receiver, true);
    // Sends the echoes queued by Service in this turn instead of leaving them for the next one.
    enet_host_flush(receiver);
}

}  // namespace Corvane::Bench
