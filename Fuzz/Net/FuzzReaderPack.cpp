// Feeds arbitrary packets to a reader pack and dispatches what comes out the way a connection
// does: every message id must be known and its payload must parse, or the connection is dropped
// (here: the rest of the input is skipped).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/session/MessageDispatch.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/NetworkReaderPack.h>

using namespace Corvane::Net;

namespace {

// A peer with nothing behind it: both send paths throw their data away, and Disconnect only raises
// a flag. A handler gets this peer by pointer, so a Disconnect made inside it ends both loops of
// the entry point.
struct Sink : NetworkPeer {
    Sink() : NetworkPeer(nullptr, 30, nullptr) {}
    bool dropped = false;
    void Send(ArraySegment, Channel) override {}
    void SendToTransport(ArraySegment, Channel) override {}
    void Disconnect() override { dropped = true; }
};

template <class T>
void Add(std::unordered_map<std::uint16_t, MessageDelegate>& handlers) {
    // The callback is empty because the reading of T ahead of it is what gets exercised. Two types
    // with the same id would leave one entry, the later one.
    handlers[NetworkMessage::Id<T>] = MessageDispatch::Register<T>([](const T&) {});
}

std::unordered_map<std::uint16_t, MessageDelegate> MakeHandlers() {
    std::unordered_map<std::uint16_t, MessageDelegate> handlers;
    Add<SnapshotMessage>(handlers);
    Add<SetReadyMessage>(handlers);
    Add<NotReadyMessage>(handlers);
    Add<SceneMessage>(handlers);
    Add<PingMessage>(handlers);
    Add<PongMessage>(handlers);
    Add<ServerRpcMessage>(handlers);
    Add<ClientRpcMessage>(handlers);
    Add<InvokeRpcMessage>(handlers);
    Add<SpawnMessage>(handlers);
    Add<DespawnMessage>(handlers);
    Add<DestroyMessage>(handlers);
    Add<EntityMessage>(handlers);
    Add<NetworkDiscovery::ServerRequest>(handlers);
    Add<NetworkDiscovery::ServerResponse>(handlers);
    return handlers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once per process: the callbacks capture nothing, so inputs can share them, while the
    // pack and the connection start fresh each time.
    static const auto handlers = [] {
        Engine::Log::SetEcho(false);
        NetworkGenerator::RuntimeInitializeOnLoad();
        return MakeHandlers();
    }();
    NetworkReaderPack pack;
    Sink connection;
    // The input is cut into packets by its own length bytes.
    std::size_t at = 0;
    while (at < size && !connection.dropped) {
        // Here at is below size, so the subtraction cannot wrap. With size 10, at 7 and a length
        // byte of 200, length is 2 and at becomes 10. A zero byte gives an empty packet but still
        // moves at by one.
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        pack.ReadEnqueue(ArraySegment(data, static_cast<std::int32_t>(at + 1), static_cast<std::int32_t>(length)));
        at += 1 + length;
        NetworkReader* reader = nullptr;
        double remoteTime = 0;
        while (!connection.dropped && pack.ReadDequeue(reader, remoteTime)) {
            std::uint16_t id;
            if (!NetworkMessage::ReadMessage(*reader, id)) {
                connection.dropped = true;
                break;
            }
            const auto it = handlers.find(id);
            if (it == handlers.end()) {
                connection.dropped = true;
                break;
            }
            const std::int32_t before = reader->position;
            // Nothing here catches, so an exception leaving the handler ends the run as a crash.
            // Consuming nothing passes the check below; moving back or past the capacity does not.
            it->second(&connection, *reader, Channel::Reliable);
            if (reader->position < before || reader->position > reader->Capacity()) std::abort();
        }
    }
    return 0;
}
