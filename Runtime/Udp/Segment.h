#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <corvane/udp/ByteSegment.h>

namespace Corvane::Udp {

// The 24-byte header of one segment as it travels (all fields little-endian).
struct SegmentHeader {
    static constexpr std::size_t BYTES = 24;

    std::uint32_t conversation = 0;
    std::uint8_t command = 0;
    std::uint8_t fragment = 0;
    std::uint16_t windowSize = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t serialNumber = 0;
    std::uint32_t unAcknowledge = 0;
    std::uint32_t length = 0;  // payload bytes that follow the header

    // Reads the header at `offset` of `datagram`: false (nothing read) when fewer than 24 bytes
    // are left there. The payload length is not checked against what follows; see PayloadFits.
    [[nodiscard]] static bool Decode(ByteSegment datagram, std::size_t offset, SegmentHeader& header);
    // True when the `length` payload bytes behind a header decoded at `offset` lie inside `datagram`.
    bool PayloadFits(ByteSegment datagram, std::size_t offset) const;
};

// One ARQ segment in memory: the header fields plus a payload buffer that keeps its capacity
// when the segment goes back to the pool.
class Segment {
public:
    // A payload that needs more than the small size gets a whole default datagram at once, so
    // that a growing message does not reallocate segment by segment.
    static constexpr std::uint32_t STREAM_CAPACITY_BYTES = 1200;
    // Payloads up to this size (pings, handshakes, small messages) get only this much capacity.
    static constexpr std::uint32_t SMALL_CAPACITY_BYTES = 128;
    // Pings, goodbyes and handshakes (a few bytes) get this much: what an idle session sends.
    static constexpr std::uint32_t TINY_CAPACITY_BYTES = 16;

    std::vector<std::uint8_t> stream;  // payload; its size is the payload length
    std::uint32_t conversation = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t serialNumber = 0;
    std::uint32_t unAcknowledge = 0;
    std::uint32_t resendTimestamp = 0;   // time of the next timeout retransmission
    std::uint32_t fastAcknowledge = 0;   // later segments acknowledged while this one was not
    std::uint32_t retransmitCount = 0;   // transmissions so far
    std::int32_t retransmitTimeout = 0;  // this segment's current timeout
    // Redundancy mode: copies sent so far, and whether the first acknowledgement is still to
    // tell which transmission arrived first.
    std::uint32_t copies = 0;
    std::uint32_t copyTimestamp = 0;  // when the last copy left
    // As wide as their fields in the header: every segment in flight or pooled carries them.
    std::uint16_t windowSize = 0;
    std::uint8_t command = 0;
    std::uint8_t fragment = 0;
    bool copied = false;
    bool resendNow = false;  // original and copy seen lost: resend at the next flush

    std::uint32_t Length() const { return static_cast<std::uint32_t>(stream.size()); }

    // Replaces the payload with `first` followed by `second` (either may be empty). The buffer is
    // only reserved on first use so that a segment nobody filled costs no payload memory, and a
    // small payload reserves SMALL_CAPACITY_BYTES rather than a whole datagram.
    void Assign(const std::uint8_t* first, std::uint32_t firstLength, const std::uint8_t* second,
                std::uint32_t secondLength);

    // Writes the 24-byte header at ptr + offset; returns 24. The caller reserves the space.
    int Encode(std::uint8_t* ptr, int offset) const;

    // Clears every field and empties the payload (capacity kept).
    void Reset();

    // Heap bytes of this segment: the object and its payload capacity.
    std::size_t MemoryBytes() const { return sizeof(Segment) + stream.capacity(); }
};

}  // namespace Corvane::Udp
