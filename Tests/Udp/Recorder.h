/*
 * Stands in for the network on one side of a connection: outgoing datagrams are stored and parsed
 * on request, and incoming ones are passed straight to the protocol.
 */
#pragma once
#include <cstdint>
#include <vector>

#include <corvane/udp/Protocol.h>
#include "WireSegment.h"

namespace Corvane::Udp::Testing {

// A protocol whose datagrams are kept for inspection.
struct Recorder {
    std::vector<std::vector<std::uint8_t>> datagrams;
    // The callback captures this, so a Recorder has to stay where it was constructed.
    Protocol protocol{0, [this](const std::uint8_t* data, int length) { datagrams.emplace_back(data, data + length); }};

    std::vector<WireSegment> Segments() const {
        std::vector<WireSegment> all;
        for (const auto& datagram : datagrams) {
            for (auto& segment : WireSegment::Parse(datagram)) all.push_back(std::move(segment));
        }
        return all;
    }
    // Clears the stored datagrams, so a second call returns only later segments.
    std::vector<WireSegment> TakeSegments() {
        auto all = Segments();
        datagrams.clear();
        return all;
    }
    int Input(const std::vector<std::uint8_t>& datagram) {
        return protocol.Input(datagram.data(), 0, static_cast<int>(datagram.size()));
    }
};

}  // namespace Corvane::Udp::Testing
