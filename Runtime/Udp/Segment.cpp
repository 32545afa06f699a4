/*
 * Writes and reads the 24-byte segment header and fills the payload buffer that a segment keeps
 * across reuse. Encode and Decode mirror each other, so moving a field means changing both. Decode
 * does not vouch for the payload, so PayloadFits has to pass before the payload bytes are read.
 */
#include <corvane/udp/Segment.h>

#include <algorithm>
#include <cstring>

#include <corvane/udp/Helper.h>

namespace Corvane::Udp {

void Segment::Assign(const std::uint8_t* first, std::uint32_t firstLength, const std::uint8_t* second,
                     std::uint32_t secondLength) {
    const std::size_t total = static_cast<std::size_t>(firstLength) + secondLength;
    if (stream.capacity() < total) {
        // Later checks override earlier ones, so the smallest tier that fits wins: 10 bytes
        // reserve 16, 100 reserve 128, 130 reserve 1200 and 3000 reserve 3000.
        std::size_t capacity = std::max<std::size_t>(total, STREAM_CAPACITY_BYTES);
        if (total <= SMALL_CAPACITY_BYTES) capacity = SMALL_CAPACITY_BYTES;
        if (total <= TINY_CAPACITY_BYTES) capacity = TINY_CAPACITY_BYTES;
        stream.reserve(capacity);
    }
    stream.resize(total);
    // An empty part may come with a null pointer, which memcpy must not get even for zero bytes.
    if (firstLength > 0) std::memcpy(stream.data(), first, firstLength);
    if (secondLength > 0) std::memcpy(stream.data() + firstLength, second, secondLength);
}

bool SegmentHeader::Decode(ByteSegment datagram, std::size_t offset, SegmentHeader& header) {
    if (!Helper::Fits(datagram, offset, BYTES)) return false;
    // Reading into a local keeps the caller's header untouched on failure.
    SegmentHeader h;
    // The first check covers every read below; each still checks its own bytes.
    const bool read = Helper::Decode32U(datagram, offset, h.conversation) &&
                      Helper::Decode8u(datagram, offset + 4, h.command) &&
                      Helper::Decode8u(datagram, offset + 5, h.fragment) &&
                      Helper::Decode16U(datagram, offset + 6, h.windowSize) &&
                      Helper::Decode32U(datagram, offset + 8, h.timestamp) &&
                      Helper::Decode32U(datagram, offset + 12, h.serialNumber) &&
                      Helper::Decode32U(datagram, offset + 16, h.unAcknowledge) &&
                      Helper::Decode32U(datagram, offset + 20, h.length);
    if (read) header = h;
    return read;
}

bool SegmentHeader::PayloadFits(ByteSegment datagram, std::size_t offset) const {
    // Fits runs first so that the subtraction cannot wrap below zero. For 40 bytes at offset 0, 16
    // remain: a length of 16 passes, 17 fails.
    return Helper::Fits(datagram, offset, BYTES) && datagram.size() - offset - BYTES >= length;
}

int Segment::Encode(std::uint8_t* ptr, int offset) const {
    const int start = offset;
    offset += Helper::Encode32U(ptr, offset, conversation);
    offset += Helper::Encode8u(ptr, offset, static_cast<std::uint8_t>(command));
    offset += Helper::Encode8u(ptr, offset, static_cast<std::uint8_t>(fragment));
    offset += Helper::Encode16U(ptr, offset, static_cast<std::uint16_t>(windowSize));
    offset += Helper::Encode32U(ptr, offset, timestamp);
    offset += Helper::Encode32U(ptr, offset, serialNumber);
    offset += Helper::Encode32U(ptr, offset, unAcknowledge);
    // Taken from the payload's current size, so Assign has to come before Encode.
    offset += Helper::Encode32U(ptr, offset, Length());
    return offset - start;
}

void Segment::Reset() {
    conversation = command = fragment = windowSize = timestamp = serialNumber = unAcknowledge = 0;
    resendTimestamp = fastAcknowledge = retransmitCount = 0;
    retransmitTimeout = 0;
    copies = 0;
    copyTimestamp = 0;
    copied = false;
    resendNow = false;
    stream.clear();
}

}  // namespace Corvane::Udp
