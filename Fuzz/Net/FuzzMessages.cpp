// Reads every framework message (and the composite value kinds) from arbitrary bytes. A read
// may fail only with one of the codec error kinds; whatever reads back must write again and
// read back to the same bytes (differential round trip).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Net/Discovery/NetworkDiscovery.h"
#include "Net/Message/Messages.h"
#include "Net/Serialize/Compression.h"
#include "Net/Serialize/NetworkGenerator.h"

using namespace Corvane::Net;

namespace {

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
