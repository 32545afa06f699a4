/*
 * Builds raw datagrams from segment values and takes them apart again, so tests can craft input
 * for the protocol code and inspect bytes as fields. Push and Ack fill in a segment, Datagram
 * serialises a list of them back to back through AppendTo, and Parse walks the same layout in the
 * other direction. Writer and reader each spell out the 24-byte header by hand, so a change to
 * field order or width must be made in both.
 */
#pragma once
#include <cstdint>
#include <vector>

#include <corvane/udp/Helper.h>

namespace Corvane::Udp::Testing {

// A decoded ARQ segment for building and inspecting datagrams in tests.
struct WireSegment {
    std::uint32_t conversation = 0;
    std::uint8_t command = 81;
    std::uint8_t fragment = 0;
    std::uint16_t window = 128;
    std::uint32_t timestamp = 0;
    std::uint32_t serialNumber = 0;
    std::uint32_t unAcknowledge = 0;
    std::vector<std::uint8_t> payload;

    // Adds to the end and leaves earlier bytes alone, which lets segments be chained. A 3-byte
    // payload grows the datagram by 24 + 3 = 27 bytes.
    void AppendTo(std::vector<std::uint8_t>& datagram) const {
        const std::size_t at = datagram.size();
        // Must come before the encoders, which write through the raw pointer and cannot grow the
        // vector.
        datagram.resize(at + 24 + payload.size());
        int offset = static_cast<int>(at);
        offset += Helper::Encode32U(datagram.data(), offset, conversation);
        offset += Helper::Encode8u(datagram.data(), offset, command);
        offset += Helper::Encode8u(datagram.data(), offset, fragment);
        offset += Helper::Encode16U(datagram.data(), offset, window);
        offset += Helper::Encode32U(datagram.data(), offset, timestamp);
        offset += Helper::Encode32U(datagram.data(), offset, serialNumber);
        offset += Helper::Encode32U(datagram.data(), offset, unAcknowledge);
        offset += Helper::Encode32U(datagram.data(), offset, static_cast<std::uint32_t>(payload.size()));
        for (std::size_t i = 0; i < payload.size(); ++i) datagram[static_cast<std::size_t>(offset) + i] = payload[i];
    }

    static std::vector<WireSegment> Parse(const std::vector<std::uint8_t>& datagram) {
        std::vector<WireSegment> segments;
        std::size_t offset = 0;
        const ByteSegment bytes(datagram);
        // Stops at trailing bytes too few for a header and at a segment whose payload is cut.
        for (;;) {
            WireSegment segment;
            std::uint32_t length = 0;
            // The && chain stops at the first field that does not fit, and Fits runs last because
            // it needs the decoded length. A partly filled segment is dropped with the loop.
            const bool whole = Helper::Decode32U(bytes, offset, segment.conversation) &&
                               Helper::Decode8u(bytes, offset + 4, segment.command) &&
                               Helper::Decode8u(bytes, offset + 5, segment.fragment) &&
                               Helper::Decode16U(bytes, offset + 6, segment.window) &&
                               Helper::Decode32U(bytes, offset + 8, segment.timestamp) &&
                               Helper::Decode32U(bytes, offset + 12, segment.serialNumber) &&
                               Helper::Decode32U(bytes, offset + 16, segment.unAcknowledge) &&
                               Helper::Decode32U(bytes, offset + 20, length) &&
                               Helper::Fits(bytes, offset + 24, length);
            if (!whole) break;
            const auto at = static_cast<std::ptrdiff_t>(offset + 24);
            segment.payload.assign(datagram.begin() + at, datagram.begin() + at + length);
            // Moves to the next header: a 100-byte payload at offset 0 puts it at 124.
            offset += 24 + length;
            segments.push_back(std::move(segment));
        }
        return segments;
    }
};

// Keeps the list order on the wire; an empty list gives an empty datagram.
inline std::vector<std::uint8_t> Datagram(std::initializer_list<WireSegment> segments) {
    std::vector<std::uint8_t> datagram;
    for (const auto& segment : segments) segment.AppendTo(datagram);
    return datagram;
}

inline WireSegment Push(std::uint32_t serialNumber, std::vector<std::uint8_t> payload, std::uint8_t fragment = 0) {
    WireSegment segment;
    segment.command = 81;
    segment.serialNumber = serialNumber;
    segment.fragment = fragment;
    segment.payload = std::move(payload);
    return segment;
}

// The payload stays empty, so an acknowledgement takes exactly 24 bytes.
inline WireSegment Ack(std::uint32_t serialNumber, std::uint32_t timestamp = 0, std::uint32_t una = 0) {
    WireSegment segment;
    segment.command = 82;
    segment.serialNumber = serialNumber;
    segment.timestamp = timestamp;
    segment.unAcknowledge = una;
    return segment;
}

}  // namespace Corvane::Udp::Testing
