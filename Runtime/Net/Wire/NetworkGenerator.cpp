#include <corvane/net/wire/NetworkGenerator.h>

#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/net/objects/SceneReferences.h>
#include <corvane/net/wire/Messages.h>

namespace Corvane::Net {
namespace {

// The table, in its order. `Fill` is RegisterWriter or RegisterReader.
template <template <class> class Fill>
void FillSlots() {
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
    Fill<NetworkObject*>::Run();
    Fill<NetworkBehaviour*>::Run();
    Fill<Engine::Transform*>::Run();
    Fill<Engine::SceneObject*>::Run();
    Fill<std::shared_ptr<Engine::Texture2D>>::Run();
    Fill<std::shared_ptr<Engine::Sprite>>::Run();
    Fill<NetworkValue>::Run();
    Fill<NetworkDiscovery::ServerRequest>::Run();
    Fill<NetworkDiscovery::ServerResponse>::Run();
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

template <class T>
struct FillWriter {
    static void Run() {
        // NetworkValue is read only: its writer slot stays empty.
        if constexpr (!std::is_same_v<T, NetworkValue>) NetworkGenerator::RegisterWriter<T>();
    }
};

template <class T>
struct FillReader {
    static void Run() { NetworkGenerator::RegisterReader<T>(); }
};

}  // namespace

void NetworkGenerator::RuntimeInitializeOnLoad() {
    static const bool filled = [] {
        FillSlots<FillWriter>();
        FillSlots<FillReader>();
        return true;
    }();
    (void)filled;
}

}  // namespace Corvane::Net
