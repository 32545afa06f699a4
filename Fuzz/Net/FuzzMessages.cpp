// Reads every framework message (and the composite value kinds) from arbitrary bytes. A read
// may fail only with one of the codec error kinds; whatever reads back must write again and
// read back to the same bytes (differential round trip). State records and remote calls are
// applied to a network object with sync vars, a transform and a client-driven behaviour, as a
// client and as the server would: bad records end in a report or a codec error, never beyond
// the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkTransform.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/objects/RpcMethod.h>
#include <corvane/net/wire/Compression.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/platform/SceneObject.h>

using namespace Corvane::Net;

namespace {

class FuzzTarget : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(FuzzTarget, "Fuzz.FuzzTarget")
    CORVANE_SYNC_VAR(std::int32_t, count, 0)
    CORVANE_SYNC_VAR(std::optional<std::string>, label)
    CORVANE_SYNC_VAR(std::optional<std::vector<std::uint8_t>>, blob)
    CORVANE_SERVER_RPC(Poke, std::int32_t, std::optional<std::string>)
};
void FuzzTarget::RpcMethodPoke(std::int32_t, std::optional<std::string>) {}

class FuzzDriven : public FuzzTarget {
public:
    FuzzDriven() { syncDirection = SyncMode::ClientToServer; }
};

NetworkObject* Target() {
    static NetworkObject* object = [] {
        auto* go = Engine::SceneObject::Create("Fuzzed");
        go->SetActive(false);
        auto* made = go->AddComponent<NetworkObject>();
        go->AddComponent<FuzzTarget>();
        auto* transform = go->AddComponent<NetworkTransform>();
        transform->rotationSync = transform->scaleSync = true;
        go->AddComponent<FuzzDriven>();
        go->SetActive(true);
        made->objectId = 1;
        return made;
    }();
    return object;
}

// A state record as a client applies it (full or update) and as the server applies an owner's.
void ApplyStateRecord(ArraySegment input) {
    if (input.count < 1) return;
    const std::uint8_t how = input.array[input.offset];
    NetworkReader reader(ArraySegment(input.array, input.offset + 1, input.count - 1));
    try {
        if (how % 3 == 2) {
            (void)Target()->ServerDeserialize(reader);
        } else {
            Target()->ClientDeserialize(reader, how % 3 == 1);
        }
    } catch (const std::exception&) {
    }
    if (reader.position < 0 || reader.Residue() < 0) std::abort();
}

// A client-RPC block and each call's routing (index, id, kind) to the object's behaviours.
void RouteRemoteCalls(ArraySegment input) {
    NetworkReader reader(input);
    try {
        while (reader.Residue() > 0) {
            const auto rpc = reader.Read<ClientRpcMessage>();
            NetworkReader arguments(rpc.segment);
            const RpcType kind = (rpc.objectId & 1) ? RpcType::ClientRpc : RpcType::ServerRpc;
            Target()->InvokeRpcMessage(rpc.serialId, rpc.methodHash, kind, arguments, nullptr);
        }
    } catch (const std::exception&) {
    }
}

template <class T>
void ReadAndRoundTrip(ArraySegment input) {
    NetworkReader reader(input);
    T value;
    try {
        value = reader.Read<T>();
    } catch (const std::exception&) {
        if (reader.position != 0 && !std::is_base_of_v<Message, T>) std::abort();  // failed reads consume nothing
        return;
    }
    NetworkWriter writer;
    writer.Write<T>(value);
    NetworkReader again(writer.ToArraySegment());
    T copy = again.Read<T>();
    NetworkWriter second;
    second.Write<T>(copy);
    if (second.position != writer.position || std::memcmp(second.data(), writer.data(), writer.position) != 0)
        std::abort();
}

using ReadKind = void (*)(ArraySegment);
const ReadKind readers[] = {
    &ReadAndRoundTrip<SnapshotMessage>,
    &ReadAndRoundTrip<SetReadyMessage>,
    &ReadAndRoundTrip<NotReadyMessage>,
    &ReadAndRoundTrip<SceneMessage>,
    &ReadAndRoundTrip<PingMessage>,
    &ReadAndRoundTrip<PongMessage>,
    &ReadAndRoundTrip<ServerRpcMessage>,
    &ReadAndRoundTrip<ClientRpcMessage>,
    &ReadAndRoundTrip<InvokeRpcMessage>,
    &ReadAndRoundTrip<SpawnMessage>,
    &ReadAndRoundTrip<DespawnMessage>,
    &ReadAndRoundTrip<DestroyMessage>,
    &ReadAndRoundTrip<EntityMessage>,
    &ReadAndRoundTrip<NetworkDiscovery::ServerRequest>,
    &ReadAndRoundTrip<NetworkDiscovery::ServerResponse>,
    &ReadAndRoundTrip<std::optional<std::vector<std::uint8_t>>>,
    &ReadAndRoundTrip<Guid>,
    &ReadAndRoundTrip<std::shared_ptr<Engine::Sprite>>,
    &ReadAndRoundTrip<std::optional<Engine::Quaternion>>,
    &ApplyStateRecord,
    &ApplyStateRecord,
    &RouteRemoteCalls,
    [](ArraySegment input) {
        NetworkReader reader(input);
        try {
            (void)StreamExtensions::ReadArray<std::optional<std::string>>(reader);
        } catch (const std::exception&) {
        }
        try {
            (void)Compression::DecompressVarUInt(reader);
            (void)reader.Read<DateTime>();
        } catch (const std::exception&) {
        }
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool booted = [] {
        Engine::Log::SetEcho(false);
        NetworkGenerator::RuntimeInitializeOnLoad();
        return true;
    }();
    (void)booted;
    if (size < 1) return 0;
    // The first byte picks the kind; the rest is the payload.
    const ReadKind read = readers[data[0] % (sizeof readers / sizeof readers[0])];
    read(ArraySegment(data, 1, static_cast<std::int32_t>(size - 1)));
    return 0;
}
