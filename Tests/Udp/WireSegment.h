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

    void AppendTo(std::vector<std::uint8_t>& datagram) const {
        const std::size_t at = datagram.size();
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
        while (offset + 24 <= datagram.size()) {
            WireSegment segment;
            std::uint32_t length = 0;
            int at = static_cast<int>(offset);
            at += Helper::Decode32U(datagram.data(), at, segment.conversation);
            at += Helper::Decode8u(datagram.data(), at, segment.command);
            at += Helper::Decode8u(datagram.data(), at, segment.fragment);
            at += Helper::Decode16U(datagram.data(), at, segment.window);
            at += Helper::Decode32U(datagram.data(), at, segment.timestamp);
            at += Helper::Decode32U(datagram.data(), at, segment.serialNumber);
            at += Helper::Decode32U(datagram.data(), at, segment.unAcknowledge);
            at += Helper::Decode32U(datagram.data(), at, length);
            segment.payload.assign(datagram.begin() + at, datagram.begin() + at + length);
            offset = static_cast<std::size_t>(at) + length;
            segments.push_back(std::move(segment));
        }
        return segments;
    }
};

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

inline WireSegment Ack(std::uint32_t serialNumber, std::uint32_t timestamp = 0, std::uint32_t una = 0) {
    WireSegment segment;
    segment.command = 82;
    segment.serialNumber = serialNumber;
    segment.timestamp = timestamp;
    segment.unAcknowledge = una;
    return segment;
}

}  // namespace Corvane::Udp::Testing
