// Writer/reader throughput against memcpy of the same bytes, measured in one run:
//  (a) a stream of blittable values, (b) a realistic message mix (spawns, RPCs with a few
//  arguments, entity updates with dirty-mask varints) through the batchers.
// The memcpy reference copies the same bytes in the same units (one memcpy per value for (a),
// per encoded message for (b)); a whole-buffer memcpy is printed as well for scale.
// Heap allocations are counted by replacing the global allocator.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "Net/Message/Messages.h"
#include "Net/Message/NetworkMessage.h"
#include "Net/Serialize/Compression.h"
#include "Net/Serialize/NetworkGenerator.h"
#include "Net/Serialize/NetworkReaderPack.h"
#include "Net/Serialize/NetworkWriterPack.h"

namespace {
std::atomic<long long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace Corvane::Net;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps the optimiser from dropping work whose result is otherwise unused.
inline void Escape(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

// Best bytes per second over a few rounds of about 100 ms each.
template <class Work>
double BytesPerSecond(std::size_t bytesPerCall, Work&& work) {
    for (int i = 0; i < 50; ++i) work();  // warm-up
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        long long calls = 0;
        const auto start = Clock::now();
        auto now = start;
        do {
            for (int i = 0; i < 64; ++i) work();
            calls += 64;
            now = Clock::now();
        } while (now - start < std::chrono::milliseconds(100));
        const double seconds = std::chrono::duration<double>(now - start).count();
        best = std::max(best, static_cast<double>(bytesPerCall) * static_cast<double>(calls) / seconds);
    }
    return best;
}

struct Record {
    std::int32_t a;
    float b;
    Engine::Vector3 c;
    double d;
    std::uint16_t e;
};
constexpr std::size_t RecordBytes = 4 + 4 + 12 + 8 + 2;

void BlittableCase() {
    constexpr std::size_t count = 1024;
    std::vector<Record> records(count), decoded(count);
    for (std::size_t i = 0; i < count; ++i)
        records[i] = {
            static_cast<std::int32_t>(i), i * 0.5f, {1.0f * i, 2.0f, 3.0f}, i * 0.25, static_cast<std::uint16_t>(i)};
    const std::size_t bytes = count * RecordBytes;
    std::vector<std::uint8_t> raw(bytes);
    auto pooled = NetworkWriter::Pop();
    NetworkWriter& writer = *pooled;

    const double write = BytesPerSecond(bytes, [&] {
        writer.Reset();
        for (const Record& r : records) {
            writer.WriteInt(r.a);
            writer.WriteFloat(r.b);
            StreamExtensions::WriteVector3(writer, r.c);
            writer.WriteDouble(r.d);
            writer.WriteUShort(r.e);
        }
        Escape(writer.data());
    });
    // The same values through the multi-value calls (one bounds check and one position update
    // per record), as the message codecs do for runs of fixed-size fields.
    const double writeFused = BytesPerSecond(bytes, [&] {
        writer.Reset();
        for (const Record& r : records) writer.WriteBlittables(r.a, r.b, r.c, r.d, r.e);
        Escape(writer.data());
    });
    const double copyIn = BytesPerSecond(bytes, [&] {
        std::uint8_t* at = raw.data();
        for (const Record& r : records) {
            std::memcpy(at, &r.a, 4), at += 4;
            std::memcpy(at, &r.b, 4), at += 4;
            std::memcpy(at, &r.c, 12), at += 12;
            std::memcpy(at, &r.d, 8), at += 8;
            std::memcpy(at, &r.e, 2), at += 2;
        }
        Escape(raw.data());
    });
    const ArraySegment content = writer.ToArraySegment();
    NetworkReader reader(content);
    const double read = BytesPerSecond(bytes, [&] {
        reader.SetBuffer(content);
        for (Record& r : decoded) {
            r.a = reader.ReadInt();
            r.b = reader.ReadFloat();
            r.c = StreamExtensions::ReadVector3(reader);
            r.d = reader.ReadDouble();
            r.e = reader.ReadUShort();
        }
        Escape(decoded.data());
    });
    const double readFused = BytesPerSecond(bytes, [&] {
        reader.SetBuffer(content);
        for (Record& r : decoded) reader.ReadBlittables(r.a, r.b, r.c, r.d, r.e);
        Escape(decoded.data());
    });
    const double copyOut = BytesPerSecond(bytes, [&] {
        const std::uint8_t* at = raw.data();
        for (Record& r : decoded) {
            std::memcpy(&r.a, at, 4), at += 4;
            std::memcpy(&r.b, at, 4), at += 4;
            std::memcpy(&r.c, at, 12), at += 12;
            std::memcpy(&r.d, at, 8), at += 8;
            std::memcpy(&r.e, at, 2), at += 2;
        }
        Escape(decoded.data());
    });
    std::vector<std::uint8_t> bulk(bytes);
    const double whole = BytesPerSecond(bytes, [&] {
        std::memcpy(bulk.data(), raw.data(), bytes);
        Escape(bulk.data());
    });
    if (decoded[17].e != 17 || decoded[5].c.x != 5.0f) std::abort();

    std::printf(
        "blittable: %zu bytes per pass; write %.2f GB/s, read %.2f GB/s, per-value memcpy %.2f / %.2f GB/s, "
        "whole-buffer memcpy %.2f GB/s\n",
        bytes, write / 1e9, read / 1e9, copyIn / 1e9, copyOut / 1e9, whole / 1e9);
    std::printf("ratio blittable write/memcpy = %.3f\n", write / copyIn);
    std::printf("ratio blittable read/memcpy = %.3f\n", read / copyOut);
    std::printf("ratio blittable-fused write/memcpy = %.3f\n", writeFused / copyIn);
    std::printf("ratio blittable-fused read/memcpy = %.3f\n", readFused / copyOut);
    std::printf("(whole-buffer memcpy: write %.3f, read %.3f)\n", write / whole, read / whole);
}

// One frame of traffic: a spawn, four RPCs with a few arguments, twelve entity updates.
struct Mix {
    static constexpr int Rpcs = 4;
    static constexpr int Entities = 12;
    static constexpr int MessagesPerFrame = 1 + Rpcs + Entities;
    std::uint8_t spawnState[32] = {};
};

// `emit(message)` sends one message; `scratch(fill)` gives `fill` a writer for arguments or state
// and returns its content.
template <class Emit, class Scratch>
void BuildFrame(Mix& mix, Emit&& emit, Scratch&& scratch) {
    {
        SpawnMessage spawn;
        spawn.isOwner = true;
        spawn.objectId = 1001;
        spawn.sceneId = 0;
        spawn.assetId = std::string("Prefabs/Player");
        spawn.position = {10, 0, 5};
        spawn.rotation = Engine::Quaternion(1, 0, 0, 0);
        spawn.localScale = {1, 1, 1};
        spawn.segment = ArraySegment(mix.spawnState, 0, sizeof mix.spawnState);
        emit(spawn);
    }
    for (int i = 0; i < Mix::Rpcs; ++i) {
        scratch([&](NetworkWriter& args) {
            args.WriteInt(i);
            args.WriteFloat(1.5f * i);
            StreamExtensions::WriteVector3(args, {1, 2, 3});
            ServerRpcMessage rpc;
            rpc.objectId = 1000 + i;
            rpc.serialId = 1;
            rpc.methodHash = 0xBEEF;
            rpc.segment = args;
            emit(rpc);
        });
    }
    for (int i = 0; i < Mix::Entities; ++i) {
        scratch([&](NetworkWriter& state) {
            Compression::CompressVarUInt(state, 0b101u + static_cast<unsigned>(i) * 300u);  // dirty mask
            state.WriteFloat(0.25f * i);
            StreamExtensions::WriteVector3(state, {1.0f * i, 0, 0});
            Compression::CompressVarUInt(state, 70000u + i);  // a counter
            emit(EntityMessage(2000 + i, state));
        });
    }
}

// The way a connection sends: every message and every argument list in a writer of its own
// from the pool, each message handed to the channel's batcher.
void WriteFrame(NetworkWriterPack& pack, Mix& mix, double now) {
    BuildFrame(
        mix,
        [&](const auto& message) {
            auto writer = NetworkWriter::Pop();
            NetworkMessage::WriteMessage(*writer, message);
            pack.WriteEnqueue(*writer, now);
        },
        [](auto&& fill) {
            auto writer = NetworkWriter::Pop();
            fill(*writer);
        });
}

// The codecs alone: messages straight into one writer, arguments into one reused writer.
void EncodeFrame(NetworkWriter& out, NetworkWriter& scratch, Mix& mix) {
    BuildFrame(
        mix, [&](const auto& message) { NetworkMessage::WriteMessage(out, message); },
        [&](auto&& fill) {
            scratch.Reset();
            fill(scratch);
        });
}

// Parses one message with the id already read; returns false for an unknown id.
bool ReadOne(NetworkReader& reader, std::uint16_t id, double& sink) {
    if (id == NetworkMessage::Id<SpawnMessage>) {
        const auto spawn = reader.Read<SpawnMessage>();
        sink += spawn.position.x + spawn.segment.count + static_cast<double>(spawn.assetId->size());
    } else if (id == NetworkMessage::Id<ServerRpcMessage>) {
        const auto rpc = reader.Read<ServerRpcMessage>();
        NetworkReader args(rpc.segment);
        sink += args.ReadInt() + args.ReadFloat() + StreamExtensions::ReadVector3(args).z;
    } else if (id == NetworkMessage::Id<EntityMessage>) {
        const auto entity = reader.Read<EntityMessage>();
        NetworkReader state(entity.segment);
        sink += static_cast<double>(Compression::DecompressVarUInt(state)) + state.ReadFloat() +
                StreamExtensions::ReadVector3(state).x + static_cast<double>(Compression::DecompressVarUInt(state));
    } else {
        return false;
    }
    return true;
}

void MessageMixCase() {
    constexpr int frames = 16;
    Mix mix;
    NetworkWriterPack pack(1195);
    NetworkReaderPack unpack;
    std::vector<std::vector<std::uint8_t>> batches;
    std::vector<std::uint8_t> wire(1 << 16);
    auto target = NetworkWriter::Pop();

    // The bytes of one pass, and each encoded message on its own for the memcpy reference.
    std::vector<std::vector<std::uint8_t>> messages;
    {
        NetworkWriterPack probe(1 << 30);
        WriteFrame(probe, mix, 0);
        probe.WriteDequeue(*target);
        NetworkReader reader(target->ToArraySegment());
        reader.ReadDouble();
        while (reader.Residue() > 0) {
            const std::int32_t start = reader.position;
            std::uint16_t id;
            NetworkMessage::ReadMessage(reader, id);
            double sink = 0;
            ReadOne(reader, id, sink);
            messages.emplace_back(reader.buffer.array + start, reader.buffer.array + reader.position);
        }
        target->Reset();
    }
    std::size_t frameBytes = 0;
    for (const auto& m : messages) frameBytes += m.size();
    // Kinds of the messages of one frame, in order, for the per-field reference below.
    std::vector<std::uint16_t> kinds;
    for (const auto& m : messages) {
        std::uint16_t id;
        std::memcpy(&id, m.data(), 2);
        kinds.push_back(id);
    }
    std::vector<std::uint8_t> frameImage;
    for (const auto& m : messages) frameImage.insert(frameImage.end(), m.begin(), m.end());
    const std::size_t bytes = frameBytes * frames;

    // Write: serialize every message and batch it; the batches are copied out as the transport would.
    std::size_t batchCount = 0;
    auto writePass = [&] {
        for (int f = 0; f < frames; ++f) WriteFrame(pack, mix, f * 0.033);
        std::size_t at = 0;
        batchCount = 0;
        while (pack.WriteDequeue(*target)) {
            std::memcpy(wire.data() + at, target->data(), static_cast<std::size_t>(target->position));
            at += static_cast<std::size_t>(target->position);
            ++batchCount;
            target->Reset();
        }
        Escape(wire.data());
    };
    // CORVANE_BENCH_PROFILE=write|read spins on one side for a profiler and exits.
    if (const char* profile = std::getenv("CORVANE_BENCH_PROFILE")) {
        std::vector<std::uint8_t> keep;
        const auto until = Clock::now() + std::chrono::seconds(3);
        const bool writing = std::string_view(profile) == "write";
        if (!writing) {
            for (int f = 0; f < frames; ++f) WriteFrame(pack, mix, f * 0.033);
            while (pack.WriteDequeue(*target)) {
                batches.emplace_back(target->data(), target->data() + target->position);
                target->Reset();
            }
        }
        double sink = 0;
        while (Clock::now() < until) {
            if (writing) {
                writePass();
                continue;
            }
            for (const auto& batch : batches) {
                unpack.ReadEnqueue(ArraySegment(batch));
                NetworkReader* reader = nullptr;
                double remoteTime = 0;
                while (unpack.ReadDequeue(reader, remoteTime)) {
                    std::uint16_t id;
                    if (!NetworkMessage::ReadMessage(*reader, id) || !ReadOne(*reader, id, sink)) break;
                }
            }
        }
        std::exit(0);
    }
    const double write = BytesPerSecond(bytes, writePass);

    // Keep one pass of batches for the read side.
    for (int f = 0; f < frames; ++f) WriteFrame(pack, mix, f * 0.033);
    while (pack.WriteDequeue(*target)) {
        batches.emplace_back(target->data(), target->data() + target->position);
        target->Reset();
    }

    double sink = 0;
    long long unknown = 0;
    auto readPass = [&] {
        for (const auto& batch : batches) {
            unpack.ReadEnqueue(ArraySegment(batch));
            NetworkReader* reader = nullptr;
            double remoteTime = 0;
            while (unpack.ReadDequeue(reader, remoteTime)) {
                std::uint16_t id;
                if (!NetworkMessage::ReadMessage(*reader, id) || !ReadOne(*reader, id, sink)) {
                    ++unknown;
                    break;
                }
            }
        }
        Escape(&sink);
    };
    const double read = BytesPerSecond(bytes, readPass);
    if (unknown) std::abort();

    // The reference: the same bytes copied field by field as a hand-written serializer would,
    // fixed sizes known at compile time, text, segments and varints by their lengths.
    std::vector<std::uint8_t> copy(bytes + 64);
    auto varint = [](std::uint8_t b0) -> std::size_t {
        return b0 <= 240 ? 1 : b0 <= 248 ? 2 : b0 == 249 ? 3 : 1 + (b0 - 247);
    };
    const double copyIn = BytesPerSecond(bytes, [&] {
        std::uint8_t* out = copy.data();
        for (int f = 0; f < frames; ++f) {
            const std::uint8_t* in = frameImage.data();
            auto fixed = [&](auto size) {
                std::memcpy(out, in, decltype(size)::value);
                out += decltype(size)::value, in += decltype(size)::value;
            };
            auto variable = [&](std::size_t size) {
                std::memcpy(out, in, size);
                out += size, in += size;
            };
            using B1 = std::integral_constant<std::size_t, 1>;
            using B2 = std::integral_constant<std::size_t, 2>;
            using B4 = std::integral_constant<std::size_t, 4>;
            using B8 = std::integral_constant<std::size_t, 8>;
            using B12 = std::integral_constant<std::size_t, 12>;
            using B16 = std::integral_constant<std::size_t, 16>;
            for (const std::uint16_t kind : kinds) {
                fixed(B2{});
                if (kind == NetworkMessage::Id<SpawnMessage>) {
                    fixed(B1{}), fixed(B4{}), fixed(B8{});
                    std::uint16_t text;
                    std::memcpy(&text, in, 2);
                    fixed(B2{}), variable(text - 1u);
                    fixed(B12{}), fixed(B16{}), fixed(B12{});
                    std::uint32_t block;
                    std::memcpy(&block, in, 4);
                    fixed(B4{}), variable(block - 1u);
                } else if (kind == NetworkMessage::Id<ServerRpcMessage>) {
                    fixed(B4{}), fixed(B1{}), fixed(B2{}), fixed(B4{});
                    fixed(B4{}), fixed(B4{}), fixed(B12{});
                } else {
                    fixed(B4{}), fixed(B4{});
                    variable(varint(*in)), fixed(B4{}), fixed(B12{}), variable(varint(*in));
                }
            }
        }
        Escape(copy.data());
    });
    const double copyOut = copyIn;  // copying out of a buffer is the same operation
    const double copyMessages = BytesPerSecond(bytes, [&] {
        std::size_t at = 0;
        for (int f = 0; f < frames; ++f)
            for (const auto& m : messages) std::memcpy(copy.data() + at, m.data(), m.size()), at += m.size();
        Escape(copy.data());
    });

    // Steady state: count heap allocations over many passes.
    const long long before = allocations.load();
    constexpr int passes = 200;
    for (int i = 0; i < passes; ++i) {
        writePass();
        readPass();
    }
    const long long allocated = allocations.load() - before;
    const double perMessage =
        static_cast<double>(allocated) / (static_cast<double>(passes) * frames * Mix::MessagesPerFrame * 2);

    std::printf(
        "message mix: %d messages, %zu bytes per pass in %zu batches; write %.2f GB/s, read %.2f GB/s, "
        "per-field memcpy %.2f GB/s, per-message memcpy %.2f GB/s\n",
        frames * Mix::MessagesPerFrame, bytes, batchCount, write / 1e9, read / 1e9, copyIn / 1e9, copyMessages / 1e9);
    std::printf("ratio mix write/memcpy = %.3f\n", write / copyIn);
    std::printf("ratio mix read/memcpy = %.3f\n", read / copyOut);
    std::printf("(per-message memcpy: write %.3f, read %.3f)\n", write / copyMessages, read / copyMessages);

    // The same messages through the codecs only: no pooling, no batching.
    NetworkWriter encoded, scratch;
    const double encode = BytesPerSecond(bytes, [&] {
        encoded.Reset();
        for (int f = 0; f < frames; ++f) EncodeFrame(encoded, scratch, mix);
        Escape(encoded.data());
    });
    if (static_cast<std::size_t>(encoded.position) != bytes) std::abort();
    NetworkReader decoder;
    const double decode = BytesPerSecond(bytes, [&] {
        decoder.SetBuffer(encoded.ToArraySegment());
        std::uint16_t id;
        while (NetworkMessage::ReadMessage(decoder, id))
            if (!ReadOne(decoder, id, sink)) std::abort();
        Escape(&sink);
    });
    std::printf("ratio mix-codec write/memcpy = %.3f\n", encode / copyIn);
    std::printf("ratio mix-codec read/memcpy = %.3f\n", decode / copyOut);
    std::printf("heap allocations per message (steady state, write + read) = %.4f (%lld over %d passes)\n", perMessage,
                allocated, passes);
}

}  // namespace

int main() {
    Engine::Debug::SetEcho(false);
    NetworkGenerator::RuntimeInitializeOnLoad();
    BlittableCase();
    MessageMixCase();
    return 0;
}
