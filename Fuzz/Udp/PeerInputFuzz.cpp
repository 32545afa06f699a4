// Hostile datagrams into one peer session, before and after its handshake completed.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>
#include <corvane/udp/Peer.h>

using namespace Corvane::Udp;

namespace {

// The datagram a fresh client peer sends first: its handshake.
std::vector<std::uint8_t> ClientHandshake() {
    std::vector<std::uint8_t> first;
    // Declared after first, which its output callback refers to, so the peer is destroyed before
    // it. If nothing is sent, the result stays empty.
    Peer client(
        Setting(), 0, [] {}, [] {},
        [&first](ByteSegment d) {
            if (first.empty()) first.assign(d.begin(), d.end());
        },
        {}, [] { return std::uint64_t{0}; });
    client.Handshake();
    client.AfterUpdate();
    return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Log::Info = nullptr;
    Log::Warn = nullptr;
    Log::Error = nullptr;
    static const std::vector<std::uint8_t> handshake = ClientHandshake();

    // Time moves only in case 2, so an input replays the same way.
    std::uint64_t now = 0;
    int disconnects = 0;
    Peer peer(
        Setting(), 12345, [] {}, [&disconnects] { ++disconnects; },
        [](ByteSegment d) {
            if (d.size() > 1200) __builtin_trap();
        },
        [](ByteSegment m, Channel) {
            if (m.empty()) __builtin_trap();
        },
        [&now] { return now; });
    // This byte is also the first record's control byte, since the input starts at data: 1 plays
    // the handshake and then feeds that record, 2 skips it and moves the clock by 2.
    if (size > 0 && (data[0] & 1) != 0) {
        peer.Input(handshake);
        peer.EarlyUpdate();
    }
    Corvane::Udp::Fuzz::FuzzInput input(data, size);
    std::uint8_t control = 0;
    std::span<const std::uint8_t> record;
    while (input.Next(control, record)) {
        switch (control % 4) {
            case 0:
            case 1:
                peer.Input(record);
                break;
            case 2:
                now += control;
                peer.EarlyUpdate();
                peer.AfterUpdate();
                break;
            default:
                // Control 3 sends unreliably and 7 reliably: both give 3 modulo 4, but only 7 has
                // the bit of value 4.
                if (!record.empty()) peer.Send(record, (control & 4) != 0 ? Channel::Reliable : Channel::Unreliable);
                break;
        }
    }
    peer.EarlyUpdate();
    peer.Disconnect();
    // Exactly one callback is due, whether the peer dropped during the loop or only at the call
    // above.
    if (disconnects != 1) __builtin_trap();
    return 0;
}
