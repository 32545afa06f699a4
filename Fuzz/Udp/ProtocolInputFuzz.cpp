// Hostile datagrams into the ARQ layer, interleaved with sends, clock steps and receives; every
// datagram also goes through the segment decoders, whose headers must encode back to the bytes
// they were read from.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include <corvane/udp/Log.h>
#include <corvane/udp/Protocol.h>
#include <corvane/udp/Segment.h>

using namespace Corvane::Udp;

namespace {

// Decodes the segments of `datagram` one after another and checks each header's round trip.
void CheckHeaders(ByteSegment datagram) {
    std::size_t offset = 0;
    SegmentHeader header;
    while (SegmentHeader::Decode(datagram, offset, header)) {
        Segment segment;
        segment.conversation = header.conversation;
        segment.command = header.command;
        segment.fragment = header.fragment;
        segment.windowSize = header.windowSize;
        segment.timestamp = header.timestamp;
        segment.serialNumber = header.serialNumber;
        segment.unAcknowledge = header.unAcknowledge;
        const bool fits = header.PayloadFits(datagram, offset);
        if (fits) segment.stream.assign(header.length, 0);
        std::uint8_t encoded[SegmentHeader::BYTES];
        if (segment.Encode(encoded, 0) != static_cast<int>(SegmentHeader::BYTES)) __builtin_trap();
        // The length field is the payload's size, so it only matches for a whole segment.
        const std::size_t compared = fits ? SegmentHeader::BYTES : SegmentHeader::BYTES - 4;
        if (std::memcmp(encoded, datagram.data() + offset, compared) != 0) __builtin_trap();
        if (!fits) return;
        offset += SegmentHeader::BYTES + header.length;
    }
    if (datagram.size() - offset >= SegmentHeader::BYTES) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Log::Info = nullptr;
    Log::Warn = nullptr;
    Log::Error = nullptr;
    std::size_t emitted = 0;
    Protocol protocol(0, [&emitted](const std::uint8_t*, int length) {
        if (length <= 0 || length > 1195) __builtin_trap();
        emitted += static_cast<std::size_t>(length);
    });
    protocol.SetNoDelay(1, 10, 2, (size & 1) != 0);
    protocol.SetWindowSize(64, 256);
    protocol.SetTransferUnit(1195);

    static std::vector<std::uint8_t> scratch(300000);
    static std::vector<std::uint8_t> message;
    std::uint64_t now = 0;
    Corvane::Udp::Fuzz::FuzzInput input(data, size);
    std::uint8_t control = 0;
    std::span<const std::uint8_t> record;
    while (input.Next(control, record)) {
        switch (control % 4) {
            case 0:
                CheckHeaders(record);
                protocol.Input(record);
                break;
            case 1: {
                // Repeat the record to reach fragmented sizes.
                message.clear();
                for (int i = 0; i < 1 + control / 4; ++i) message.insert(message.end(), record.begin(), record.end());
                protocol.Send(message.data(), 0, static_cast<int>(message.size()));
                break;
            }
            case 2:
                now += static_cast<std::uint64_t>(control) * 97;
                protocol.Update(now);
                break;
            default: {
                const int peek = protocol.PeekSize();
                const int got = protocol.Receive(scratch.data(), static_cast<int>(scratch.size()));
                if (peek >= 0 && peek <= static_cast<int>(scratch.size()) && got != peek) __builtin_trap();
                break;
            }
        }
        if (protocol.GetBufferQueueCount() < 0) __builtin_trap();
    }
    return 0;
}
