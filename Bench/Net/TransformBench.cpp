// Transform updates, plain against compressed, on the same movement: a player walking a circle
// at 5 m/s sampled 10 times a second (the arena's rate), positions only and with rotation. The
// counters give the bytes of one update's arguments ("payload") and of the whole call as it sits
// in the batch ("message": object id, behaviour index, method hash, argument length, arguments);
// the times are the cost of writing, respectively reading and unpacking, one update. Run
// build/Bench/Net/corvane-transform-bench.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/TransformQuantizer.h>

using namespace Corvane::Net;
using V = Engine::Vector3;
using Q = Engine::Quaternion;

namespace {

struct Update {
    std::optional<V> position;
    std::optional<Q> rotation;
    std::optional<V> scale;
};

// 256 consecutive updates of the walk; with `rotation` the player also faces where it goes.
std::vector<Update> Walk(bool rotation) {
    std::vector<Update> updates;
    const double radius = 40.0, speed = 5.0, interval = 0.1;
    for (int i = 0; i < 256; ++i) {
        const double angle = speed * interval * i / radius;
        Update u;
        u.position = V(static_cast<float>(radius * std::cos(angle)), 1.25f, static_cast<float>(radius * std::sin(angle)));
        if (rotation) u.rotation = glm::angleAxis(static_cast<float>(-angle), V(0, 1, 0));
        updates.push_back(u);
    }
    return updates;
}

const TransformQuantizer& Quantizer() {
    static const TransformQuantizer quantizer = [] {
        TransformCompression setting;
        setting.enabled = true;
        return *TransformQuantizer::Make(setting);
    }();
    return quantizer;
}

void WritePlain(NetworkWriter& writer, const Update& u) {
    writer.Write(u.position);
    writer.Write(u.rotation);
    writer.Write(u.scale);
}

void WriteQuantized(NetworkWriter& writer, const Update& u) {
    QuantizedTransform packed;
    if (Quantizer().Encode(u.position, u.rotation, u.scale, packed)) writer.Write(packed);
}

// The call as the server appends it to a client's batch.
std::int32_t MessageBytes(const NetworkWriter& arguments) {
    ClientRpcMessage message;
    message.objectId = 7;
    message.serialId = 0;
    message.methodHash = 0x1234;
    message.segment = arguments.ToArraySegment();
    NetworkWriter writer;
    writer.Write(message);
    return writer.position;
}

template <bool Quantized>
void BM_Write(benchmark::State& state) {
    const std::vector<Update> walk = Walk(state.range(0) != 0);
    NetworkWriter writer;
    std::size_t i = 0;
    for (auto _ : state) {
        writer.position = 0;
        if constexpr (Quantized)
            WriteQuantized(writer, walk[i++ & 255]);
        else
            WritePlain(writer, walk[i++ & 255]);
        benchmark::DoNotOptimize(writer.ToArraySegment().begin());
        benchmark::ClobberMemory();
    }
    NetworkWriter one;
    if constexpr (Quantized)
        WriteQuantized(one, walk[0]);
    else
        WritePlain(one, walk[0]);
    state.counters["payload"] = one.position;
    state.counters["message"] = MessageBytes(one);
}

template <bool Quantized>
void BM_Read(benchmark::State& state) {
    const std::vector<Update> walk = Walk(state.range(0) != 0);
    std::vector<std::vector<std::uint8_t>> encoded;
    for (const Update& u : walk) {
        NetworkWriter writer;
        if constexpr (Quantized)
            WriteQuantized(writer, u);
        else
            WritePlain(writer, u);
        encoded.push_back(writer.ToArray());
    }
    NetworkReader reader;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& bytes = encoded[i++ & 255];
        reader.SetBuffer(ArraySegment(bytes.data(), 0, static_cast<std::int32_t>(bytes.size())));
        Update u;
        if constexpr (Quantized) {
            const QuantizedTransform packed = reader.Read<QuantizedTransform>();
            Quantizer().Decode(packed, u.position, u.rotation, u.scale);
        } else {
            u.position = reader.Read<std::optional<V>>();
            u.rotation = reader.Read<std::optional<Q>>();
            u.scale = reader.Read<std::optional<V>>();
        }
        benchmark::DoNotOptimize(u);
    }
}

}  // namespace

// Argument: 0 positions only, 1 positions and rotations.
BENCHMARK(BM_Write<false>)->Name("WritePlain")->Arg(0)->Arg(1);
BENCHMARK(BM_Write<true>)->Name("WriteCompressed")->Arg(0)->Arg(1);
BENCHMARK(BM_Read<false>)->Name("ReadPlain")->Arg(0)->Arg(1);
BENCHMARK(BM_Read<true>)->Name("ReadCompressed")->Arg(0)->Arg(1);

int main(int argc, char** argv) {
    NetworkGenerator::RuntimeInitializeOnLoad();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
