#include <corvane/udp/Segment.h>

#include <algorithm>
#include <cstring>

#include <corvane/udp/Helper.h>

namespace Corvane::Udp {

void Segment::Assign(const std::uint8_t* first, std::uint32_t firstLength, const std::uint8_t* second,
                     std::uint32_t secondLength) {
    const std::size_t total = static_cast<std::size_t>(firstLength) + secondLength;
    if (stream.capacity() < total) {
        std::size_t capacity = std::max<std::size_t>(total, STREAM_CAPACITY);
        if (total <= SMALL_CAPACITY) capacity = SMALL_CAPACITY;
        if (total <= TINY_CAPACITY) capacity = TINY_CAPACITY;
        stream.reserve(capacity);
    }
    stream.resize(total);
    if (firstLength > 0) std::memcpy(stream.data(), first, firstLength);
    if (secondLength > 0) std::memcpy(stream.data() + firstLength, second, secondLength);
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
