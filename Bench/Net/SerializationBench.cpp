// Writer/reader throughput against memcpy of the same bytes, measured in one run:
//  (a) a stream of blittable values, (b) a realistic message mix (spawns, RPCs with a few
//  arguments, entity updates with dirty-mask varints) through the batchers.
// Every ratio is (bytes per second of the codec) / (bytes per second of memcpy), both over the
// same bytes (the encoded values or messages, batch headers not counted) and in the same units:
// the reference copies one value (or one run of fixed-size fields, where the codec checks such
// a run once) per memcpy, to a cursor the compiler cannot see through between units, so that it
// cannot fuse neighbouring copies the codec makes separately. Both sides' results escape, so
// neither can be optimised away. The candidates of one comparison run in alternating rounds and
// the best round counts, so that load from other processes hits them alike.
// Heap allocations are counted by replacing the global allocator.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/wire/Compression.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/NetworkReaderPack.h>
#include <corvane/net/wire/NetworkWriterPack.h>
#include <corvane/platform/Log.h>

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
// Hides where a cursor points from the optimiser (no instruction is emitted): copies on either
// side of it cannot be merged into one wider copy.
template <class T>
inline void Opaque(T*& cursor) {
    asm volatile("" : "+r"(cursor));
}

// Runs the candidates in alternating rounds of about 30 ms each and returns the best bytes per
// second of each: a burst of load from other processes then hits all of them alike.
std::vector<double> Race(std::size_t bytesPerCall, const std::vector<std::function<void()>>& candidates) {
    std::vector<double> best(candidates.size(), 0.0);
    for (const auto& work : candidates)
        for (int i = 0; i < 50; ++i) work();  // warm-up
    for (int round = 0; round < 12; ++round) {
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            long long calls = 0;
            const auto start = Clock::now();
            auto now = start;
            do {
                for (int i = 0; i < 16; ++i) candidates[c]();
                calls += 16;
                now = Clock::now();
            } while (now - start < std::chrono::milliseconds(30));
            const double seconds = std::chrono::duration<double>(now - start).count();
            best[c] = std::max(best[c], static_cast<double>(bytesPerCall) * static_cast<double>(calls) / seconds);
        }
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
    // Each pass binds its writer, reader and buffers to locals first, as a codec has them in
    // parameters; reaching them through the lambda's captures would make the compiler reload
    // them after every store into the buffer, on both sides alike.

    // One Write call per value.
    auto write = [&] {
        NetworkWriter& writer = *pooled;
        writer.Reset();
        for (const Record& r : records) {
            writer.WriteInt(r.a);
            writer.WriteFloat(r.b);
            StreamExtensions::WriteVector3(writer, r.c);
            writer.WriteDouble(r.d);
            writer.WriteUShort(r.e);
        }
        Escape(writer.data());
    };
    // One multi-value call per record (one capacity check and one position update), as the
    // message codecs do for runs of fixed-size fields.
    auto writeFused = [&] {
        NetworkWriter& writer = *pooled;
        writer.Reset();
        for (const Record& r : records) writer.WriteBlittables(r.a, r.b, r.c, r.d, r.e);
        Escape(writer.data());
    };
    // The references: one memcpy per value, or one run of five per record for the fused calls.
    auto copyIn = [&] {
        std::uint8_t* at = raw.data();
        for (const Record& r : records) {
            std::memcpy(at, &r.a, 4), at += 4, Opaque(at);
            std::memcpy(at, &r.b, 4), at += 4, Opaque(at);
            std::memcpy(at, &r.c, 12), at += 12, Opaque(at);
            std::memcpy(at, &r.d, 8), at += 8, Opaque(at);
            std::memcpy(at, &r.e, 2), at += 2, Opaque(at);
        }
        Escape(raw.data());
    };
    auto copyInFused = [&] {
        std::uint8_t* at = raw.data();
        for (const Record& r : records) {
            std::memcpy(at, &r.a, 4), std::memcpy(at + 4, &r.b, 4), std::memcpy(at + 8, &r.c, 12);
            std::memcpy(at + 20, &r.d, 8), std::memcpy(at + 28, &r.e, 2);
            at += RecordBytes, Opaque(at);
        }
        Escape(raw.data());
    };
    const auto writes = Race(bytes, {write, copyIn, writeFused, copyInFused});

    write();
    const ArraySegment content = pooled->ToArraySegment();
    NetworkReader input(content);
    auto read = [&] {
        NetworkReader& reader = input;
        reader.SetBuffer(content);
        for (Record& r : decoded) {
            r.a = reader.ReadInt();
            r.b = reader.ReadFloat();
            r.c = StreamExtensions::ReadVector3(reader);
            r.d = reader.ReadDouble();
            r.e = reader.ReadUShort();
        }
        Escape(decoded.data());
    };
    auto readFused = [&] {
        NetworkReader& reader = input;
        reader.SetBuffer(content);
        for (Record& r : decoded) reader.ReadBlittables(r.a, r.b, r.c, r.d, r.e);
        Escape(decoded.data());
    };
    auto copyOut = [&] {
        const std::uint8_t* at = raw.data();
        for (Record& r : decoded) {
            std::memcpy(&r.a, at, 4), at += 4, Opaque(at);
            std::memcpy(&r.b, at, 4), at += 4, Opaque(at);
            std::memcpy(&r.c, at, 12), at += 12, Opaque(at);
            std::memcpy(&r.d, at, 8), at += 8, Opaque(at);
            std::memcpy(&r.e, at, 2), at += 2, Opaque(at);
        }
        Escape(decoded.data());
    };
    auto copyOutFused = [&] {
        const std::uint8_t* at = raw.data();
        for (Record& r : decoded) {
            std::memcpy(&r.a, at, 4), std::memcpy(&r.b, at + 4, 4), std::memcpy(&r.c, at + 8, 12);
            std::memcpy(&r.d, at + 20, 8), std::memcpy(&r.e, at + 28, 2);
            at += RecordBytes, Opaque(at);
        }
        Escape(decoded.data());
    };
    const auto reads = Race(bytes, {read, copyOut, readFused, copyOutFused});
    read();
    if (decoded[17].e != 17 || decoded[5].c.x != 5.0f || std::memcmp(raw.data(), content.data(), bytes) != 0)
        std::abort();

    std::printf("blittable: %zu bytes per pass; write %.2f GB/s, read %.2f GB/s, per-value memcpy %.2f / %.2f GB/s\n",
                bytes, writes[0] / 1e9, reads[0] / 1e9, writes[1] / 1e9, reads[1] / 1e9);
    // Write or Read call per value vs memcpy per value. Each call also stores `position` back
    // (a public field the compiler cannot keep in a register across calls), which the memcpy
    // loop does not: on store-bound cores that extra store per value is most of the gap.
    std::printf("ratio blittable write/memcpy = %.3f\n", writes[0] / writes[1]);
    std::printf("ratio blittable read/memcpy = %.3f\n", reads[0] / reads[1]);
    // Multi-value call per record vs five memcpys per record.
    std::printf("ratio blittable-fused write/memcpy = %.3f\n", writes[2] / writes[3]);
    std::printf("ratio blittable-fused read/memcpy = %.3f\n", reads[2] / reads[3]);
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

    // The same messages through the codecs only: no pooling, no batching.
    NetworkWriter encoded, scratch;
    auto encode = [&] {
        encoded.Reset();
        for (int f = 0; f < frames; ++f) EncodeFrame(encoded, scratch, mix);
        Escape(encoded.data());
    };
    NetworkReader decoder;
    auto decode = [&] {
        decoder.SetBuffer(encoded.ToArraySegment());
        std::uint16_t id;
        while (NetworkMessage::ReadMessage(decoder, id))
            if (!ReadOne(decoder, id, sink)) std::abort();
        Escape(&sink);
    };

    // The reference: the same bytes copied as a hand-written serializer would, in the units the
    // codecs use: the id, each run of fixed-size fields, each length prefix and the bytes
    // behind it, each argument and state value. Copying out of a buffer is the same operation.
    std::vector<std::uint8_t> copy(bytes + 64);
    auto varint = [](std::uint8_t b0) -> std::size_t {
        return b0 <= 240 ? 1 : b0 <= 248 ? 2 : b0 == 249 ? 3 : 1 + (b0 - 247);
    };
    auto copyUnits = [&] {
        std::uint8_t* out = copy.data();
        for (int f = 0; f < frames; ++f) {
            const std::uint8_t* in = frameImage.data();
            auto fixed = [&](auto size) {
                std::memcpy(out, in, decltype(size)::value);
                out += decltype(size)::value, in += decltype(size)::value;
                Opaque(out);
            };
            auto variable = [&](std::size_t size) {
                std::memcpy(out, in, size);
                out += size, in += size;
                Opaque(out);
            };
            using B2 = std::integral_constant<std::size_t, 2>;
            using B4 = std::integral_constant<std::size_t, 4>;
            using B7 = std::integral_constant<std::size_t, 7>;
            using B12 = std::integral_constant<std::size_t, 12>;
            using B13 = std::integral_constant<std::size_t, 13>;
            using B40 = std::integral_constant<std::size_t, 40>;
            for (const std::uint16_t kind : kinds) {
                fixed(B2{});
                if (kind == NetworkMessage::Id<SpawnMessage>) {
                    fixed(B13{});  // isOwner, objectId, sceneId
                    std::uint16_t text;
                    std::memcpy(&text, in, 2);
                    fixed(B2{}), variable(text - 1u);
                    fixed(B40{});  // position, rotation, localScale
                    std::uint32_t block;
                    std::memcpy(&block, in, 4);
                    fixed(B4{}), variable(block - 1u);
                } else if (kind == NetworkMessage::Id<ServerRpcMessage>) {
                    fixed(B7{});  // objectId, serialId, methodHash
                    fixed(B4{}), fixed(B4{}), fixed(B4{}), fixed(B12{});
                } else {
                    fixed(B4{}), fixed(B4{});
                    variable(varint(*in)), fixed(B4{}), fixed(B12{}), variable(varint(*in));
                }
            }
        }
        if (static_cast<std::size_t>(out - copy.data()) != bytes) std::abort();
        Escape(copy.data());
    };

    // CORVANE_BENCH_PROFILE=write|read|encode|decode runs one side only, CORVANE_BENCH_PASSES
    // times (default 2000), for a profiler (valgrind --tool=callgrind counts instructions).
    if (const char* profile = std::getenv("CORVANE_BENCH_PROFILE")) {
        const char* passes = std::getenv("CORVANE_BENCH_PASSES");
        const long count = passes ? std::atol(passes) : 2000;
        const std::string_view side(profile);
        encode();
        for (long n = 0; n < count; ++n) {
            if (side == "write")
                writePass();
            else if (side == "read")
                readPass();
            else if (side == "encode")
                encode();
            else
                decode();
        }
        std::exit(0);
    }

    const auto writes = Race(bytes, {writePass, encode, copyUnits});
    if (static_cast<std::size_t>(encoded.position) != bytes) std::abort();
    const auto reads = Race(bytes, {readPass, decode, copyUnits});
    if (unknown) std::abort();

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
        "memcpy %.2f / %.2f GB/s\n",
        frames * Mix::MessagesPerFrame, bytes, batchCount, writes[0] / 1e9, reads[0] / 1e9, writes[2] / 1e9,
        reads[2] / 1e9);
    // Pooled writer per message and argument list, batching, batches copied out / batches
    // copied in, unbatched and decoded; vs the reference.
    std::printf("ratio mix write/memcpy = %.3f\n", writes[0] / writes[2]);
    std::printf("ratio mix read/memcpy = %.3f\n", reads[0] / reads[2]);
    // One writer for all messages, one reused writer for arguments and state; one reader.
    std::printf("ratio mix-codec write/memcpy = %.3f\n", writes[1] / writes[2]);
    std::printf("ratio mix-codec read/memcpy = %.3f\n", reads[1] / reads[2]);
    std::printf("heap allocations per message (steady state, write + read) = %.4f (%lld over %d passes)\n", perMessage,
                allocated, passes);
}

}  // namespace

int main() {
    Engine::Log::SetEcho(false);
    NetworkGenerator::RuntimeInitializeOnLoad();
    if (!std::getenv("CORVANE_BENCH_PROFILE")) BlittableCase();
    MessageMixCase();
    return 0;
}
