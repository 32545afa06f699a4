// Sync vars as declared with the macros against the same writes and reads by hand, measured in
// one run: a behaviour with eight sync vars of the usual kinds, its full state and an update of
// three of them. The hand-written side calls the same codecs in the same order, so a ratio near
// 1 says the declarations cost nothing over the code a developer would write. The candidates
// run in alternating rounds and the best round counts, so that load from other processes hits
// them alike. A program, not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/wire/NetworkGenerator.h>

namespace {

class Ledger : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Ledger, "Bench.Ledger")
    CORVANE_SYNC_VAR_HOOK(std::int32_t, gold, OnGold, 0)
    CORVANE_SYNC_VAR(std::string, owner, "ann")
    CORVANE_SYNC_VAR(float, rate, 1.5f)
    CORVANE_SYNC_VAR(std::int64_t, stamp, 1234567)
    CORVANE_SYNC_VAR(Engine::Vector3, spot, 1.0f, 2.0f, 3.0f)
    CORVANE_SYNC_VAR(bool, closed, false)
    CORVANE_SYNC_VAR(std::uint16_t, level, 3)
    CORVANE_SYNC_VAR(double, balance, 99.5)
    void OnGold(std::int32_t, std::int32_t now) { lastGold = now; }
    std::int32_t lastGold = 0;
};

/// The same state written and read field by field.
void WriteByHand(Ledger& l, Corvane::Net::NetworkWriter& w, bool start) {
    const std::uint64_t dirty = l.syncVarDirty;
    if (!start) w.WriteULong(dirty);
    if (start || (dirty & 1u)) w.Write(l.gold);
    if (start || (dirty & 2u)) w.Write(l.owner);
    if (start || (dirty & 4u)) w.Write(l.rate);
    if (start || (dirty & 8u)) w.Write(l.stamp);
    if (start || (dirty & 16u)) w.Write(l.spot);
    if (start || (dirty & 32u)) w.Write(l.closed);
    if (start || (dirty & 64u)) w.Write(l.level);
    if (start || (dirty & 128u)) w.Write(l.balance);
}
template <class T>
void Take(T& field, T value) {
    field = std::move(value);
}
void ReadByHand(Ledger& l, Corvane::Net::NetworkReader& r, bool start) {
    const std::uint64_t mask = start ? ~std::uint64_t{0} : r.ReadULong();
    if (mask & 1u) {
        const std::int32_t old = l.gold;
        l.gold = r.Read<std::int32_t>();
        if (old != l.gold) l.OnGold(old, l.gold);
    }
    if (mask & 2u) Take(l.owner, r.Read<std::string>());
    if (mask & 4u) Take(l.rate, r.Read<float>());
    if (mask & 8u) Take(l.stamp, r.Read<std::int64_t>());
    if (mask & 16u) Take(l.spot, r.Read<Engine::Vector3>());
    if (mask & 32u) Take(l.closed, r.Read<bool>());
    if (mask & 64u) Take(l.level, r.Read<std::uint16_t>());
    if (mask & 128u) Take(l.balance, r.Read<double>());
}

using Clock = std::chrono::steady_clock;

/// Operations per second of each candidate, best of alternating rounds.
template <class... F>
std::vector<double> Race(F&&... candidates) {
    std::vector<double> best(sizeof...(F), 0);
    for (int round = 0; round < 15; ++round) {
        std::size_t at = 0;
        (
            [&] {
                std::size_t count = 0;
                const auto start = Clock::now();
                auto now = start;
                do {
                    for (int i = 0; i < 256; ++i) candidates();
                    count += 256;
                    now = Clock::now();
                } while (now - start < std::chrono::milliseconds(20));
                best[at] = std::max(best[at], count / std::chrono::duration<double>(now - start).count());
                ++at;
            }(),
            ...);
    }
    return best;
}

}  // namespace

int main() {
    Corvane::Net::NetworkGenerator::RuntimeInitializeOnLoad();
    Ledger ledger;
    Ledger copy;
    Corvane::Net::NetworkWriter writer;
    std::uint64_t sink = 0;

    for (const bool start : {true, false}) {
        const char* what = start ? "state" : "update";
        ledger.syncVarDirty = 0b10010010;  // owner, spot, balance
        const auto writes = Race(
            [&] {
                writer.Reset();
                ledger.SerializeSyncVars(writer, start);
                sink += static_cast<std::uint64_t>(writer.position);
            },
            [&] {
                writer.Reset();
                WriteByHand(ledger, writer, start);
                sink += static_cast<std::uint64_t>(writer.position);
            });
        writer.Reset();
        ledger.SerializeSyncVars(writer, start);
        const auto bytes = writer.ToArray();
        const auto reads = Race(
            [&] {
                Corvane::Net::NetworkReader reader(
                    Corvane::Net::ArraySegment(bytes.data(), 0, static_cast<std::int32_t>(bytes.size())));
                copy.DeserializeSyncVars(reader, start);
                sink += static_cast<std::uint64_t>(reader.position);
            },
            [&] {
                Corvane::Net::NetworkReader reader(
                    Corvane::Net::ArraySegment(bytes.data(), 0, static_cast<std::int32_t>(bytes.size())));
                ReadByHand(copy, reader, start);
                sink += static_cast<std::uint64_t>(reader.position);
            });
        std::printf(
            "%s: %zu bytes; declared %.1f M writes/s, by hand %.1f M/s; declared %.1f M reads/s, by hand %.1f M/s\n",
            what, bytes.size(), writes[0] / 1e6, writes[1] / 1e6, reads[0] / 1e6, reads[1] / 1e6);
        std::printf("ratio %s write declared/hand = %.3f\n", what, writes[0] / writes[1]);
        std::printf("ratio %s read declared/hand = %.3f\n", what, reads[0] / reads[1]);
    }
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
    return 0;
}
