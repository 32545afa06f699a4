/*
 * Fills the process-wide codec slots once at start-up and polices which message types may use
 * them. Static initialisers reach one shared registry through ClaimId, Track and AddCodecs, which
 * record ids, messages to check and extra codec layers. RuntimeInitializeOnLoad then fills the
 * slots and checks the recorded messages. Once it has run, a newly added layer is filled and a
 * newly tracked message is checked on the spot.
 */
#include <corvane/net/wire/NetworkGenerator.h>

#include <unordered_map>
#include <vector>

#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/TextureCodecs.h>
#include <corvane/platform/Log.h>

namespace Corvane::Net {
namespace {

// The framework's own messages, which hold their ids before any game message registers.
template <class... Ts>
struct MessageList {};
using FrameworkMessages =
    MessageList<SnapshotMessage, SetReadyMessage, NotReadyMessage, SceneMessage, PingMessage, PongMessage,
                ServerRpcMessage, InvokeRpcMessage, ClientRpcMessage, SpawnMessage, DespawnMessage, DestroyMessage,
                EntityMessage>;

// The type is erased here: both pointers must be instantiated for the same message type, since
// refuse clears the slots of the type that missing examined.
struct TrackedMessage {
    std::string fullName;
    bool (*missing)(std::string& typeName);
    void (*refuse)();
};

struct Layer {
    void (*fillWriters)();
    void (*fillReaders)();
};

// Process-wide, like the slots it guards; filled during static start-up and on the main thread.
struct Registry {
    // Entries are never removed, so a message refused for a missing codec still holds its id.
    std::unordered_map<std::uint16_t, std::string> names;  // message id → full name
    std::vector<TrackedMessage> messages;                  // waiting for the start-up check
    std::vector<Layer> layers;
    bool started = false;
    // Result of the start-up check alone; a refusal after start-up does not change it.
    bool startedClean = true;

    Registry() { Seed(FrameworkMessages{}); }
    template <class... Ts>
    void Seed(MessageList<Ts...>) {
        (names.emplace(NetworkMessage::Id<Ts>, std::string(Ts::FullName)), ...);
    }
};

// Built on first use, so static initialisers in any translation unit can register in any order and
// find the framework ids already seeded.
Registry& State() {
    static Registry registry;
    return registry;
}

// One line per refused message; false when it was refused.
bool CheckMessage(const TrackedMessage& message) {
    std::string typeName;
    if (!message.missing(typeName)) return true;
    // Registration fills the slots before the check, so a refusal has to empty them again.
    message.refuse();
    Engine::Log::Error("Message " + message.fullName + " refused: no codec for its field type " + typeName +
                       "; register the field's codec before the message (or before start-up)");
    return false;
}

// The table, in its order. `Fill` is RegisterWriter or RegisterReader.
template <template <class> class Fill>
void FillSlots() {
    // Each Run overwrites its slot, so a custom codec for a type listed here lasts only if it is
    // set after start-up.
    Fill<std::uint8_t>::Run();
    Fill<std::int8_t>::Run();
    Fill<char16_t>::Run();
    Fill<bool>::Run();
    Fill<std::int16_t>::Run();
    Fill<std::uint16_t>::Run();
    Fill<std::int32_t>::Run();
    Fill<std::uint32_t>::Run();
    Fill<std::int64_t>::Run();
    Fill<std::uint64_t>::Run();
    Fill<float>::Run();
    Fill<double>::Run();
    Fill<Decimal>::Run();
    Fill<std::optional<std::string>>::Run();
    Fill<std::string>::Run();
    Fill<ArraySegment>::Run();
    Fill<std::optional<std::vector<std::uint8_t>>>::Run();
    Fill<std::vector<std::uint8_t>>::Run();
    Fill<Engine::Vector2>::Run();
    Fill<Engine::Vector3>::Run();
    Fill<Engine::Vector4>::Run();
    Fill<std::optional<Engine::Vector3>>::Run();
    Fill<Engine::Vector2Int>::Run();
    Fill<Engine::Vector3Int>::Run();
    Fill<Engine::Color>::Run();
    Fill<Engine::Color32>::Run();
    Fill<Engine::Quaternion>::Run();
    Fill<std::optional<Engine::Quaternion>>::Run();
    Fill<Engine::Rect>::Run();
    Fill<Engine::Plane>::Run();
    Fill<Engine::Ray>::Run();
    Fill<Engine::Matrix4x4>::Run();
    Fill<Guid>::Run();
    Fill<std::optional<Uri>>::Run();
    Fill<DateTime>::Run();
    Fill<std::shared_ptr<Engine::Texture2D>>::Run();
    Fill<std::shared_ptr<Engine::Sprite>>::Run();
    Fill<SnapshotMessage>::Run();
    Fill<SetReadyMessage>::Run();
    Fill<NotReadyMessage>::Run();
    Fill<SceneMessage>::Run();
    Fill<PingMessage>::Run();
    Fill<PongMessage>::Run();
    Fill<ServerRpcMessage>::Run();
    Fill<InvokeRpcMessage>::Run();
    Fill<ClientRpcMessage>::Run();
    Fill<SpawnMessage>::Run();
    Fill<DespawnMessage>::Run();
    Fill<DestroyMessage>::Run();
    Fill<EntityMessage>::Run();
    Fill<OwnerMessage>::Run();
}

// A class template, because a function template cannot be passed as the Fill argument of
// FillSlots.
template <class T>
struct FillWriter {
    static void Run() { NetworkGenerator::RegisterWriter<T>(); }
};

template <class T>
struct FillReader {
    static void Run() { NetworkGenerator::RegisterReader<T>(); }
};

}  // namespace

bool NetworkGenerator::RuntimeInitializeOnLoad() {
    Registry& state = State();
    if (state.started) return state.startedClean;
    FillSlots<FillWriter>();
    // Layers run after the table, so a layer filling a listed type wins. A fill function must not
    // call AddCodecs, as growing the vector would invalidate this loop.
    for (const Layer& layer : state.layers) layer.fillWriters();
    FillSlots<FillReader>();
    for (const Layer& layer : state.layers) layer.fillReaders();
    state.started = true;
    // Needs both fills done, since a field passes only with writer and reader present. &= does not
    // short-circuit: with results true, false, true the third message is still checked and the
    // total is false.
    for (const TrackedMessage& message : state.messages) state.startedClean &= CheckMessage(message);
    state.messages.clear();
    return state.startedClean;
}

bool NetworkGenerator::AddCodecs(void (*fillWriters)(), void (*fillReaders)()) {
    Registry& state = State();
    // The pointer pair identifies a layer, so adding it again does not refill slots that were
    // replaced since.
    for (const Layer& layer : state.layers)
        if (layer.fillWriters == fillWriters && layer.fillReaders == fillReaders) return true;
    state.layers.push_back({fillWriters, fillReaders});
    // The start-up fill will not run again, so a late layer has to be filled here.
    if (state.started) {
        fillWriters();
        fillReaders();
    }
    return true;
}

bool NetworkGenerator::ClaimId(std::uint16_t id, std::string_view fullName) {
    // emplace leaves an existing entry alone and returns it, so the same name may claim again. For
    // example, "Aa" and "BB" both hash to 24215: whichever comes second is refused.
    auto [at, claimed] = State().names.emplace(id, std::string(fullName));
    if (claimed || at->second == fullName) return true;
    Engine::Log::Error("Message " + std::string(fullName) + " refused: its id " + std::to_string(id) +
                       " is already taken by " + at->second + "; rename one of them");
    return false;
}

bool NetworkGenerator::Track(std::string_view fullName, MissingCodecCheck missing, void (*refuse)()) {
    Registry& state = State();
    TrackedMessage message{std::string(fullName), missing, refuse};
    // Before start-up, true only means the message is queued; its codecs may still be registered
    // later.
    if (state.started) return CheckMessage(message);
    state.messages.push_back(std::move(message));
    return true;
}

}  // namespace Corvane::Net
