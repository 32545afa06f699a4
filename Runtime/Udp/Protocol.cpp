/*
 * Carries messages in order over a lossy datagram path by numbering, acknowledging and resending
 * segments. Send cuts a message into pieces in sendQueue; Flush numbers them, moves them into
 * sendRing as the windows allow, and transmits them until Input sees their acknowledgement. In the
 * other direction Input parks segments in receiveRing until the gaps close, and Receive joins them
 * from receiveQueue. Flush also carries the pending acknowledgements and window probes. Update has
 * to run first, since it sets the clock that Flush and the round-trip samples use.
 */
#include <corvane/udp/Protocol.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>
#include <corvane/udp/Scratch.h>

namespace Corvane::Udp {

namespace {

// Rings and queues start empty (and come back to that in Trim): an idle connection only ever
// has a ping or two in flight, and holds nothing between them.
constexpr std::size_t SMALL_RING_SLOTS = 0;
// Pooled segments kept by Trim: none, a quiet connection allocates the odd ping's segment anew.
constexpr std::size_t TRIM_POOL_SEGMENTS = 0;
constexpr std::size_t TRIM_STREAM_BYTES = Segment::SMALL_CAPACITY_BYTES;

// Smallest power of two not below `value`: 0 gives 1, 5 gives 8. The rings find a slot with
// `serialNumber & (size - 1)`, which works as a modulo only for such sizes.
std::size_t RoundUpPow2(std::size_t value) {
    std::size_t size = 1;
    while (size < value) size <<= 1;
    return size;
}

// Saturates instead of truncating, so an extreme round-trip sample cannot change sign.
std::int32_t ClampToInt32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// A segment that keeps timing out keeps growing its timeout; on 32 bits it wraps around like the
// rest of the clock arithmetic instead of overflowing.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

// Rings and queues start without slots, so code that uses `size() - 1` as a mask must first know
// that a segment is present. `onOutput` runs inside Flush, once per datagram.
Protocol::Protocol(std::uint32_t conversation, Output onOutput, bool ownBuffer)
    : conversation(conversation),
      buffer(ownBuffer ? (DEFAULT_MTU_BYTES + SEGMENT_HEADER_BYTES) * 3 : 0),
      onOutput(std::move(onOutput)),
      segmentPool(0),
      sendRing(SMALL_RING_SLOTS),
      receiveRing(SMALL_RING_SLOTS),
      sendQueue(SMALL_RING_SLOTS),
      receiveQueue(SMALL_RING_SLOTS) {}

// Passing true for `congestion` switches the congestion window off. A negative `resend` keeps the
// current value, and 0 turns off resending after skipped acknowledgements. The interval is held
// between 10 and 5000 ms, so 1 becomes 10.
void Protocol::SetNoDelay(std::uint32_t noDelayMode, std::uint32_t flushInterval, std::int32_t resend,
                          bool congestion) {
    noDelay = noDelayMode;
    receiveMinRto = noDelayMode != 0 ? static_cast<std::int32_t>(NO_DELAY_MIN_RTO_MS) : static_cast<std::int32_t>(MIN_RTO_MS);
    interval = std::clamp<std::uint32_t>(flushInterval, 10, 5000);
    if (resend >= 0) fastResend = resend;
    noCongestionWindow = congestion;
}

// A zero leaves that window as it is. The receive window also limits message size: SendParts
// refuses a message whose fragment count reaches it.
void Protocol::SetWindowSize(std::uint32_t sendWindow, std::uint32_t receiveWindow) {
    if (sendWindow != 0) {
        sendWindowSize = sendWindow;
    }
    if (receiveWindow != 0) {
        receiveWindowSize = std::max(receiveWindow, MIN_RECEIVE_WINDOW_SEGMENTS);
    }
}

// Below 50 the old sizes stay in force. Messages are cut to maxSegmentSize when they are queued,
// so pieces already waiting keep the size they had.
bool Protocol::SetTransferUnit(std::uint32_t mtu) {
    if (mtu < 50) {
        LogLine::Error("MTU must be higher than 50 and higher than SEGMENT_HEADER_BYTES");
        return false;
    }
    if (!buffer.empty()) buffer.assign(static_cast<std::size_t>(mtu) * 3 + 72, 0);
    maxTransferUnit = mtu;
    maxSegmentSize = mtu - SEGMENT_HEADER_BYTES;
    return true;
}

int Protocol::Send(const std::uint8_t* data, int offset, int length) {
    if (length < 0) return -1;
    if (length > 0 && data == nullptr) return -1;
    return SendParts(nullptr, 0, length > 0 ? data + offset : nullptr, length);
}

int Protocol::Send(std::uint8_t header, const std::uint8_t* data, int length) {
    if (length < 0) return -1;
    if (length > 0 && data == nullptr) return -1;
    return SendParts(&header, 1, data, length);
}

// Queues a whole message or nothing, because both refusals come before the first push. Returns 0,
// -3 for too many fragments, or -2 when the count reaches the receive window. With 100-byte
// segments, 251 bytes need (251 + 99) / 100 = 3 pieces. An empty message still takes one segment.
int Protocol::SendParts(const std::uint8_t* prefix, int prefixLength, const std::uint8_t* data, int length) {
    const std::int64_t total = static_cast<std::int64_t>(prefixLength) + length;
    std::int64_t count = 1;
    if (total > static_cast<std::int64_t>(maxSegmentSize)) count = (total + maxSegmentSize - 1) / maxSegmentSize;
    if (count > static_cast<std::int64_t>(MAX_FRAGMENTS)) {
        LogLine::Error("Send len = " + std::to_string(total) + " requires " + std::to_string(count) + " fragments.");
        return -3;
    }
    // A message can be read only once its fragments are all in the receive queue, which holds at
    // most one window of segments. The test uses this side's own window as the measure.
    if (count >= static_cast<std::int64_t>(receiveWindowSize)) return -2;

    std::int64_t position = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t size = std::min<std::int64_t>(maxSegmentSize, total - position);
        const std::int64_t end = position + size;
        // The message is prefix followed by data; a piece may straddle the two.
        const std::int64_t prefixPart = std::max<std::int64_t>(0, std::min<std::int64_t>(prefixLength, end) - position);
        // A 1-byte prefix with 250 bytes of data in 100-byte segments gives pieces of 1 + 99, 0 +
        // 100 and 0 + 51 bytes, with data starting at 0, 99 and 199.
        const std::int64_t dataStart = std::max<std::int64_t>(0, position - prefixLength);
        const std::int64_t dataPart = size - prefixPart;
        std::unique_ptr<Segment> segment = segmentPool.Pop();
        segment->Assign(prefixPart > 0 ? prefix + position : nullptr, static_cast<std::uint32_t>(prefixPart),
                        dataPart > 0 ? data + dataStart : nullptr, static_cast<std::uint32_t>(dataPart));
        // Counts down to 0, so three pieces carry 2, 1, 0: the first tells the receiver how many
        // follow, and 0 marks the last.
        segment->fragment = static_cast<std::uint8_t>(count - 1 - i);
        sendQueueBytes += static_cast<std::size_t>(size);
        sendQueue.PushBack(std::move(segment));
        position = end;
    }
    return 0;
}

// Size of the next complete message, or -1 while none is ready; a front fragment of 2 needs three
// queued segments. 0 is a valid size, that of an empty message.
int Protocol::PeekSize() const {
    if (receiveQueue.Empty()) return -1;
    const Segment& front = receiveQueue.Front();
    if (front.fragment == 0) return static_cast<int>(front.Length());
    if (receiveQueue.Count() < static_cast<std::size_t>(front.fragment) + 1) return -1;
    std::int64_t length = 0;
    for (std::size_t i = 0; i < receiveQueue.Count(); ++i) {
        const Segment& segment = receiveQueue.At(i);
        length += segment.Length();
        if (segment.fragment == 0) break;
    }
    return static_cast<int>(std::min<std::int64_t>(length, std::numeric_limits<int>::max()));
}

// Takes one whole message or nothing: the size is checked before the first pop, so after -3 the
// message is still there for a larger buffer. -1 means an empty queue, -2 a message with fragments
// missing.
int Protocol::Receive(std::uint8_t* target, int length) {
    if (length < 0) {
        LogLine::Error("Length is not supported!");
        return -3;
    }
    if (receiveQueue.Empty()) return -1;
    const int peekSize = PeekSize();
    if (peekSize < 0) return -2;
    if (peekSize > length || (peekSize > 0 && target == nullptr)) return -3;

    // Noted before popping. A full queue advertises a window of 0, so when this read makes room,
    // the next flush tells the other side instead of leaving it to probe.
    const bool recover = receiveQueue.Count() >= receiveWindowSize;
    int copied = 0;
    while (!receiveQueue.Empty()) {
        std::unique_ptr<Segment> segment = receiveQueue.PopFront();
        const auto size = static_cast<int>(segment->Length());
        if (size > 0 && copied + size <= length) std::memcpy(target + copied, segment->stream.data(), size);
        copied += size;
        const std::uint32_t fragment = segment->fragment;
        segmentPool.Push(std::move(segment));
        if (fragment == 0) break;
    }
    // In-order segments may have stayed in the ring because the queue was full; without this call
    // they would wait there until another segment arrived.
    MoveReceiveBufferToQueue();
    if (recover && receiveQueue.Count() < receiveWindowSize) probe |= ASK_TELL;
    return copied;
}

int Protocol::Input(const std::uint8_t* data, int offset, int size) {
    if (data == nullptr || offset < 0 || size < 0) return -1;
    return Input(ByteSegment(data + offset, static_cast<std::size_t>(size)));
}

// Applies a datagram segment by segment. -1 means too short or another conversation, -2 a length
// field larger than the bytes present, -3 an unknown command. Segments ahead of the refused one
// have taken effect by then, but the skip counting and window growth after the loop are left out.
int Protocol::Input(ByteSegment datagram) {
    if (datagram.data() == nullptr || datagram.size() < SEGMENT_HEADER_BYTES) return -1;
    if (redundant) CountNeededCopies(datagram);
    const std::uint32_t oldUnAcknowledge = unAcknowledge;
    bool haveAcknowledge = false;
    std::uint32_t latestAcknowledge = 0;
    std::uint32_t latestAcknowledgeTime = 0;  // send time of the latest transmission acknowledged

    std::size_t offset = 0;
    SegmentHeader segmentHeader;
    // Trailing bytes too few for a header are ignored.
    while (SegmentHeader::Decode(datagram, offset, segmentHeader)) {
        const std::uint32_t segmentConversation = segmentHeader.conversation;
        const std::uint8_t command = segmentHeader.command;
        const std::uint8_t fragment = segmentHeader.fragment;
        const std::uint16_t window = segmentHeader.windowSize;
        const std::uint32_t timestamp = segmentHeader.timestamp;
        const std::uint32_t serialNumber = segmentHeader.serialNumber;
        const std::uint32_t una = segmentHeader.unAcknowledge;
        const std::uint32_t length = segmentHeader.length;
        if (segmentConversation != conversation) return -1;
        if (!segmentHeader.PayloadFits(datagram, offset)) return -2;
        if (command < CMD_PUSH || command > CMD_WIN_INS) return -3;
        const ByteSegment payload = datagram.subspan(offset + SEGMENT_HEADER_BYTES, length);

        // Whatever its command, a segment reports the other side's free window and the number
        // below which everything has arrived there, so later traffic makes up for a lost
        // acknowledgement.
        remoteWindowSize = window;
        ParseUnAcknowledge(una);
        ShrinkBuffer();

        if (command == CMD_ACK) {
            // An acknowledgement echoes the send time of the transmission it answers, so the
            // difference is a round trip. currentTime dates from the latest Update; a negative
            // difference is not used as a sample.
            const std::int32_t rtt = Subtract(currentTime, timestamp);
            if (rtt >= 0) UpdateAcknowledge(rtt);
            ParseAcknowledge(serialNumber);
            ShrinkBuffer();
            if (!haveAcknowledge) {
                haveAcknowledge = true;
                latestAcknowledge = serialNumber;
                latestAcknowledgeTime = timestamp;
            } else {
                if (Subtract(serialNumber, latestAcknowledge) > 0) latestAcknowledge = serialNumber;
                if (Subtract(timestamp, latestAcknowledgeTime) > 0) latestAcknowledgeTime = timestamp;
            }
        } else if (command == CMD_PUSH) {
            // Beyond the window a segment is dropped without acknowledgement, so the sender tries
            // again. One below receiveNextSegment is a repeat: it is acknowledged again, as the
            // earlier acknowledgement may have been lost, but not stored.
            if (Subtract(serialNumber, receiveNextSegment + receiveWindowSize) < 0) {
                packetList.push_back(Packet{serialNumber, timestamp});
                if (Subtract(serialNumber, receiveNextSegment) >= 0) {
                    std::unique_ptr<Segment> segment = segmentPool.Pop();
                    segment->conversation = segmentConversation;
                    segment->command = command;
                    segment->fragment = fragment;
                    segment->windowSize = window;
                    segment->timestamp = timestamp;
                    segment->serialNumber = serialNumber;
                    segment->unAcknowledge = una;
                    segment->Assign(payload.data(), length, nullptr, 0);
                    ParseSegment(std::move(segment));
                }
            }
        } else if (command == CMD_WIN_ASK) {
            probe |= ASK_TELL;
        }

        offset += SEGMENT_HEADER_BYTES + static_cast<std::size_t>(length);
    }

    if (haveAcknowledge) {
        // Called once per datagram with the highest number, so a datagram with ten
        // acknowledgements adds one skip to an older segment, not ten.
        ParseFastAcknowledge(latestAcknowledge);
        if (redundant) MarkLostCopies(latestAcknowledge, latestAcknowledgeTime);
    }

    // Grows the congestion window when this datagram moved unAcknowledge forward: by one segment
    // below the threshold, more slowly above it. There `increment` counts bytes: with 1000-byte
    // segments and a window of 10, 10000 grows by 100 + 62 to 10162, and the window opens once it
    // reaches 11000.
    if (Subtract(unAcknowledge, oldUnAcknowledge) > 0 && congestionWindowSize < remoteWindowSize) {
        const std::uint32_t mss = maxSegmentSize;
        if (congestionWindowSize < slowStartThreshold) {
            congestionWindowSize += 1;
            increment += mss;
        } else {
            if (increment < mss) increment = mss;
            increment += mss * mss / increment + mss / 16;
            if ((congestionWindowSize + 1) * mss <= increment) congestionWindowSize = (increment + mss - 1) / mss;
        }
        if (congestionWindowSize > remoteWindowSize) {
            congestionWindowSize = remoteWindowSize;
            increment = remoteWindowSize * mss;
        }
    }
    return 0;
}

void Protocol::CountNeededCopies(ByteSegment datagram) {
    // Before anything is applied: the una field of the first segment may already release them.
    // The first acknowledgement of a copied segment that echoes a copy's send time rather than
    // the original's means a copy arrived first: the original (or its acknowledgement) was lost
    // and the copy was needed.
    std::size_t offset = 0;
    SegmentHeader header;
    while (SegmentHeader::Decode(datagram, offset, header) && header.PayloadFits(datagram, offset)) {
        Segment* sent = header.command == CMD_ACK ? FindSentSegment(header.serialNumber) : nullptr;
        if (sent != nullptr && sent->copied) {
            // Acknowledgements come in arrival order: the first one seen decides.
            if (header.timestamp != sent->timestamp) ++redundantNeeded;
            sent->copied = false;
        }
        offset += SEGMENT_HEADER_BYTES + static_cast<std::size_t>(header.length);
    }
}

// Moves sendBase past acknowledged slots to the oldest segment in flight, or to sendNextSegment
// when there is none. ParseUnAcknowledge relies on this: while sendCount is above 0 it
// dereferences the slot at sendBase without a test.
void Protocol::CompactSendFront() {
    const std::size_t mask = sendRing.size() - 1;
    while (sendBase != sendNextSegment && !sendRing[sendBase & mask]) ++sendBase;
}

// Frees the segments below `una`. With 5, 6 and 8 in flight and `una` 7, it frees 5 and 6, steps
// over the hole at 7 and stops at 8.
void Protocol::ParseUnAcknowledge(std::uint32_t una) {
    const std::size_t mask = sendRing.size() - 1;
    while (sendCount > 0) {
        std::unique_ptr<Segment>& slot = sendRing[sendBase & mask];
        if (Subtract(slot->serialNumber, una) >= 0) break;
        segmentPool.Push(std::move(slot));
        --sendCount;
        ++sendBase;
        CompactSendFront();
    }
}

// Has to follow removals from the ring, because the send window and the range tests on
// acknowledgements are measured from unAcknowledge.
void Protocol::ShrinkBuffer() { unAcknowledge = sendCount > 0 ? sendBase : sendNextSegment; }

// Frees one segment, possibly leaving a hole behind an older one. Repeated numbers end at the
// range tests or the empty slot. With nothing in flight both bounds are equal, so no number gets
// as far as indexing a ring that may have no slots.
void Protocol::ParseAcknowledge(std::uint32_t serialNumber) {
    if (Subtract(serialNumber, unAcknowledge) < 0 || Subtract(serialNumber, sendNextSegment) >= 0) return;
    if (Subtract(serialNumber, sendBase) < 0) return;
    std::unique_ptr<Segment>& slot = sendRing[serialNumber & (sendRing.size() - 1)];
    if (!slot) return;
    segmentPool.Push(std::move(slot));
    --sendCount;
    if (serialNumber == sendBase) CompactSendFront();
}

// Counts how often an older segment was overtaken. With 5 to 8 in flight and fastResend 2, a
// datagram acknowledging 7 gives 5 and 6 one skip each; the next one, acknowledging 8, brings them
// to 2 and sets resendDue.
void Protocol::ParseFastAcknowledge(std::uint32_t serialNumber) {
    if (Subtract(serialNumber, unAcknowledge) < 0 || Subtract(serialNumber, sendNextSegment) >= 0) return;
    const std::size_t mask = sendRing.size() - 1;
    const std::uint32_t trigger = fastResend > 0 ? static_cast<std::uint32_t>(fastResend) : 0xFFFFFFFFu;
    for (std::uint32_t sn = sendBase; Subtract(sn, serialNumber) < 0; ++sn) {
        Segment* segment = sendRing[sn & mask].get();
        if (segment != nullptr && ++segment->fastAcknowledge >= trigger) resendDue = true;
    }
}

void Protocol::MarkLostCopies(std::uint32_t serialNumber, std::uint32_t acknowledgedTime) {
    // The acknowledged transmission left after the copy of every segment marked here, and the
    // path keeps order: had the original or the copy arrived, its acknowledgement would have come
    // first. Both are lost, so the segment goes again at the next flush instead of waiting for its
    // time-out (a reordering path only costs a duplicate now and then).
    if (Subtract(serialNumber, unAcknowledge) < 0 || Subtract(serialNumber, sendNextSegment) >= 0) return;
    const std::size_t mask = sendRing.size() - 1;
    for (std::uint32_t sn = sendBase; Subtract(sn, serialNumber) < 0; ++sn) {
        Segment* segment = sendRing[sn & mask].get();
        // Limited to segments transmitted once: after a retransmission the copy's time no longer
        // describes the latest attempt.
        if (segment == nullptr || segment->copies == 0 || segment->retransmitCount != 1 || segment->resendNow) continue;
        if (Subtract(acknowledgedTime, segment->copyTimestamp) > 0) {
            segment->resendNow = true;
            resendDue = true;
        }
    }
}

// Takes ownership of the segment, which ends in the queue, in the ring or back in the pool.
void Protocol::ParseSegment(std::unique_ptr<Segment> segment) {
    const std::uint32_t serialNumber = segment->serialNumber;
    if (Subtract(serialNumber, receiveNextSegment) < 0 ||
        Subtract(serialNumber, receiveNextSegment + receiveWindowSize) >= 0) {
        segmentPool.Push(std::move(segment));
        return;
    }
    // The segment expected next, with nothing waiting out of order, goes straight to the queue:
    // the same as through the ring, without touching (or growing) it.
    if (serialNumber == receiveNextSegment && receiveCount == 0 && receiveQueue.Count() < receiveWindowSize) {
        receiveQueue.PushBack(std::move(segment));
        ++receiveNextSegment;
        return;
    }
    // The ring grows with the distance actually used, up to the window, so an idle connection
    // with a large window stays small.
    const std::uint32_t distance = serialNumber - receiveNextSegment;
    // Slots stay unambiguous while the waiting numbers lie less than the ring size ahead of
    // receiveNextSegment. A distance of 5 asks for 6 slots and gets 8.
    if (distance >= receiveRing.size()) ResizeReceiveRing(static_cast<std::size_t>(distance) + 1);
    std::unique_ptr<Segment>& slot = receiveRing[serialNumber & (receiveRing.size() - 1)];
    if (slot) {
        segmentPool.Push(std::move(segment));  // duplicate
    } else {
        slot = std::move(segment);
        ++receiveCount;
    }
    MoveReceiveBufferToQueue();
}

// Moves the unbroken run that starts at receiveNextSegment and stops at the first gap or at a full
// queue. In the latter case receiveNextSegment stays put, so a slow reader holds the sender back.
void Protocol::MoveReceiveBufferToQueue() {
    const std::size_t mask = receiveRing.size() - 1;
    while (receiveCount > 0 && receiveQueue.Count() < receiveWindowSize) {
        std::unique_ptr<Segment>& slot = receiveRing[receiveNextSegment & mask];
        if (!slot) break;
        receiveQueue.PushBack(std::move(slot));
        --receiveCount;
        ++receiveNextSegment;
    }
}

// Derives the retransmission timeout as average plus four times the deviation, with the flush
// interval as the least margin. At an interval of 10, a first sample of 100 gives 100 + 4 * 50 =
// 300. A second of 140 gives deviation (150 + 40) / 4 = 47 and average (700 + 140) / 8 = 105, so
// 293. The result is then clamped.
void Protocol::UpdateAcknowledge(std::int32_t rtt) {
    if (roundTripTimeSmooth == 0) {
        roundTripTimeSmooth = rtt;
        roundTripTime = rtt / 2;
    } else {
        std::int64_t delta = static_cast<std::int64_t>(rtt) - roundTripTimeSmooth;
        if (delta < 0) delta = -delta;
        roundTripTime = ClampToInt32((3 * static_cast<std::int64_t>(roundTripTime) + delta) / 4);
        roundTripTimeSmooth = ClampToInt32((7 * static_cast<std::int64_t>(roundTripTimeSmooth) + rtt) / 8);
        // 0 stands for "no sample yet", so the average must not fall back to it.
        if (roundTripTimeSmooth < 1) roundTripTimeSmooth = 1;
    }
    const std::int64_t rto = static_cast<std::int64_t>(roundTripTimeSmooth) +
                             std::max<std::int64_t>(interval, 4 * static_cast<std::int64_t>(roundTripTime));
    receiveRto =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(rto, receiveMinRto, static_cast<std::int64_t>(MAX_RTO_MS)));
}

// Flushes when the interval has run out, and at once on the first call. With an interval of 10 and
// a flush planned for 100, a call at 103 plans 110 and so keeps the beat; one at 125 finds 110
// already past and plans 135, so missed flushes are not made up in a burst.
void Protocol::Update(std::uint64_t time) {
    currentTime = static_cast<std::uint32_t>(time);
    if (!updated) {
        updated = true;
        timestampFlush = currentTime;
    }
    const std::int32_t lag = Subtract(currentTime, timestampFlush);
    // A clock step larger than CLOCK_JUMP_MS restarts the schedule; after a big step back,
    // flushing would otherwise pause until the old time came round again.
    if (lag > static_cast<std::int32_t>(CLOCK_JUMP_MS) || lag < -static_cast<std::int32_t>(CLOCK_JUMP_MS)) {
        timestampFlush = currentTime;
    } else if (lag < 0) {
        return;
    }
    timestampFlush += interval;
    if (!(currentTime < timestampFlush)) timestampFlush = currentTime + interval;
    Flush();
}

// Segments waiting in the ring are not subtracted: receiveNextSegment has not passed them, so they
// already lie inside the window counted from there.
std::uint32_t Protocol::WindowUnused() const {
    const auto queued = static_cast<std::uint32_t>(receiveQueue.Count());
    return queued < receiveWindowSize ? receiveWindowSize - queued : 0;
}

// Sends the assembled datagram when `space` more bytes would exceed the transfer unit, so a
// segment is not split across two. Call it before each Encode, since it can set `offset` back to 0
// and makes the room in `out`.
void Protocol::MakeSpace(ScratchLease& out, int& offset, int space) {
    if (offset + space > static_cast<int>(maxTransferUnit)) {
        if (offset > 0) EmitDatagram(out.Data(), offset);
        offset = 0;
    }
    out.Reserve(static_cast<std::size_t>(offset + space));
}

// Counts protocol bytes; what the callback adds in front, as Peer does with channel byte and
// cookie, is not included.
void Protocol::EmitDatagram(const std::uint8_t* data, int length) {
    sentBytes += static_cast<std::uint64_t>(length);
    ++sentDatagrams;
    onOutput(data, length);
}

// Tells a low-latency caller whether a flush now has something to send. Retransmission time-outs
// are left to the regular flush. Queued data counts only if the window has room; that window must
// be computed as in Flush, or Peer would flush early for data that cannot leave.
bool Protocol::HasUrgentOutput() const {
    if (!updated) return false;
    if (!packetList.empty() || probe != 0 || resendDue) return true;
    if (sendQueue.Empty()) return false;
    std::uint32_t window = std::min(sendWindowSize, remoteWindowSize);
    if (!noCongestionWindow) window = std::min(congestionWindowSize, window);
    return Subtract(sendNextSegment, unAcknowledge + window) < 0;
}

std::uint32_t Protocol::MsUntilFlush(std::uint32_t now) const {
    // Nothing to send, acknowledge, resend or probe: a flush would emit nothing.
    if (sendCount == 0 && sendQueue.Empty() && packetList.empty() && probe == 0 && remoteWindowSize != 0) {
        return NOTHING_DUE;
    }
    if (!updated) return 0;
    const std::int32_t left = Subtract(timestampFlush, now);
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

void Protocol::SetRedundancy(bool on, std::uint32_t sizeLimit, std::uint32_t delay, std::uint32_t copies) {
    redundant = on;
    redundantCopies = copies;
    redundantLimit = sizeLimit;
    redundantDelay = delay;
}

// While the remote window is 0 no new data enters the send window, so news of an opening has to be
// asked for. The first call in that state just starts a timer; when it runs out, a probe is
// requested and the wait grows by half, up to PROBE_MAX_WAIT_MS. An open window resets both
// fields.
void Protocol::ProbeUpdate() {
    if (remoteWindowSize != 0) {
        probeTimestamp = 0;
        probeWaitTime = 0;
    } else if (probeWaitTime == 0) {
        probeWaitTime = PROBE_FIRST_WAIT_MS;
        probeTimestamp = currentTime + PROBE_FIRST_WAIT_MS;
    } else if (Subtract(currentTime, probeTimestamp) >= 0) {
        probeWaitTime = std::max(probeWaitTime, PROBE_FIRST_WAIT_MS);
        probeWaitTime += probeWaitTime / 2;
        probeWaitTime = std::min(probeWaitTime, PROBE_MAX_WAIT_MS);
        probeTimestamp = currentTime + probeWaitTime;
        probe |= ASK_SEND;
    }
}

// The order matters: acknowledgements and probes first, then new segments enter the window, then
// whatever is due goes out, then copies. The congestion window is adjusted last and so takes
// effect at the next flush. Before the first Update there is no clock to stamp segments with, so
// nothing happens.
void Protocol::Flush() {
    if (!updated) return;
    resendDue = false;
    int offset = 0;
    // A protocol that kept its own assembly buffer uses it; a trimmed one borrows the thread's.
    ScratchLease out(maxTransferUnit, &buffer);

    // One header-only segment, encoded again for each acknowledgement and probe. Its window and
    // cumulative number are taken once and hold for the whole flush.
    Segment scratch;
    scratch.conversation = conversation;
    scratch.command = CMD_ACK;
    scratch.windowSize = static_cast<std::uint16_t>(WindowUnused());
    scratch.unAcknowledge = receiveNextSegment;

    for (const Packet& packet : packetList) {
        MakeSpace(out, offset, static_cast<int>(SEGMENT_HEADER_BYTES));
        scratch.serialNumber = packet.serialNumber;
        scratch.timestamp = packet.timestamp;
        offset += scratch.Encode(out.Data(), offset);
    }
    // An acknowledgement is sent once; if it is lost, a later cumulative number or the answer to a
    // retransmission covers it.
    packetList.clear();

    // The probe segments go out with whatever the scratch segment carries from the last
    // acknowledgement: the receiver reads neither field of a probe.
    ProbeUpdate();
    if ((probe & ASK_SEND) != 0) {
        scratch.command = CMD_WIN_ASK;
        MakeSpace(out, offset, static_cast<int>(SEGMENT_HEADER_BYTES));
        offset += scratch.Encode(out.Data(), offset);
    }
    if ((probe & ASK_TELL) != 0) {
        scratch.command = CMD_WIN_INS;
        MakeSpace(out, offset, static_cast<int>(SEGMENT_HEADER_BYTES));
        offset += scratch.Encode(out.Data(), offset);
    }
    probe = 0;

    std::uint32_t window = std::min(sendWindowSize, remoteWindowSize);
    if (!noCongestionWindow) window = std::min(congestionWindowSize, window);

    // Serial numbers are given out here and not in Send, so data still in the queue can be
    // discarded without leaving a gap. With unAcknowledge 10 and a window of 4, numbers 10 to 13
    // may be in flight and 14 waits.
    while (Subtract(sendNextSegment, unAcknowledge + window) < 0 && !sendQueue.Empty()) {
        std::unique_ptr<Segment> segment = sendQueue.PopFront();
        sendQueueBytes -= std::min<std::size_t>(sendQueueBytes, segment->Length());
        segment->conversation = conversation;
        segment->command = CMD_PUSH;
        segment->windowSize = scratch.windowSize;
        segment->timestamp = currentTime;
        segment->serialNumber = sendNextSegment;
        segment->unAcknowledge = receiveNextSegment;
        segment->resendTimestamp = currentTime;
        segment->fastAcknowledge = 0;
        segment->retransmitCount = 0;
        segment->retransmitTimeout = receiveRto;
        // The span includes acknowledged holes, since slots follow serial numbers and not the
        // segment count. An empty ring asks for 0 slots and gets 1; after that the size doubles.
        if (sendNextSegment - sendBase >= sendRing.size()) ResizeSendRing(sendRing.size() * 2);
        if (sendCount == 0) sendBase = sendNextSegment;
        sendRing[sendNextSegment & (sendRing.size() - 1)] = std::move(segment);
        ++sendCount;
        ++sendNextSegment;
    }

    const std::uint32_t resent = fastResend > 0 ? static_cast<std::uint32_t>(fastResend) : 0xFFFFFFFFu;
    // With noDelay 0 the first wait is an eighth longer: a receiveRto of 200 makes the segment due
    // after 225 ms.
    const std::uint32_t minimumRto = noDelay == 0 ? static_cast<std::uint32_t>(receiveRto >> 3) : 0;
    bool lost = false;
    bool change = false;

    // Taken after the loop above, which may have replaced the ring with a larger one.
    const std::size_t mask = sendRing.size() - 1;
    for (std::uint32_t sn = sendBase; sendCount > 0 && sn != sendNextSegment; ++sn) {
        Segment* segment = sendRing[sn & mask].get();
        if (segment == nullptr) continue;
        bool needSend = false;
        if (segment->retransmitCount == 0) {
            needSend = true;
            segment->retransmitCount = 1;
            segment->retransmitTimeout = receiveRto;
            segment->resendTimestamp =
                currentTime + static_cast<std::uint32_t>(segment->retransmitTimeout) + minimumRto;
        } else if (Subtract(currentTime, segment->resendTimestamp) >= 0) {
            needSend = true;
            segment->retransmitCount += 1;
            const std::int32_t timeout = segment->retransmitTimeout;
            // Backs off by mode. Starting from a timeout and receiveRto of 200, two time-outs in a
            // row give 400 then 800 in mode 0, 300 then 450 in mode 1, and 300 then 400 otherwise.
            if (noDelay == 0) {
                segment->retransmitTimeout = WrapAdd(timeout, std::max(timeout, receiveRto));
            } else if (noDelay == 1) {
                segment->retransmitTimeout = WrapAdd(timeout, timeout / 2);
            } else {
                segment->retransmitTimeout = WrapAdd(timeout, receiveRto / 2);
            }
            segment->resendTimestamp = currentTime + static_cast<std::uint32_t>(segment->retransmitTimeout);
            lost = true;
            ++lostSegments;
        } else if (segment->resendNow ||
                   (segment->fastAcknowledge >= resent &&
                    (fastLimit <= 0 || segment->retransmitCount <= static_cast<std::uint32_t>(fastLimit)))) {
            needSend = true;
            segment->retransmitCount += 1;
            segment->fastAcknowledge = 0;
            segment->resendNow = false;
            segment->resendTimestamp = currentTime + static_cast<std::uint32_t>(segment->retransmitTimeout);
            change = true;
            ++fastResentSegments;
        }
        if (!needSend) continue;

        // Stamped anew for this transmission, so that the echoed time measures it and not an
        // earlier one.
        segment->timestamp = currentTime;
        segment->windowSize = scratch.windowSize;
        segment->unAcknowledge = receiveNextSegment;
        const int length = static_cast<int>(segment->Length());
        MakeSpace(out, offset, static_cast<int>(SEGMENT_HEADER_BYTES) + length);
        offset += segment->Encode(out.Data(), offset);
        if (length > 0) {
            std::memcpy(out.Data() + offset, segment->stream.data(), static_cast<std::size_t>(length));
            offset += length;
        }
        ++sentSegments;
        // Marks the link dead but stops nothing here; the owner has to look at `state`, as Peer
        // does in OnEarlyUpdate.
        if (segment->retransmitCount >= deadLink) state = -1;
    }

    // Redundant copies, last in the flush so that they never delay anything above, and only
    // while the window is not full: when data waits for window space (the remote window, or the
    // congestion window when it is on), the copies of this flush are the first thing dropped.
    // A copy is one more transmission of a small segment sent once so far, a flush interval (or
    // the configured delay) after it, the next one as long again later; it takes no serial
    // number, and the receiver drops whatever arrives after the first as a duplicate.
    if (redundant && sendQueue.Empty()) {
        // Copies are timed from the original transmission: with a delay of 10 and a segment sent
        // at 100, the first is due from 110 and the second from 120.
        const std::uint32_t delay = redundantDelay > 0 ? redundantDelay : interval;
        for (std::uint32_t sn = sendBase; sendCount > 0 && sn != sendNextSegment; ++sn) {
            Segment* segment = sendRing[sn & mask].get();
            if (segment == nullptr || segment->copies >= redundantCopies || segment->retransmitCount != 1 ||
                segment->Length() > redundantLimit ||
                Subtract(currentTime, segment->timestamp + delay * (segment->copies + 1)) < 0) {
                continue;
            }
            ++segment->copies;
            segment->copied = true;
            segment->copyTimestamp = currentTime;
            segment->windowSize = scratch.windowSize;
            segment->unAcknowledge = receiveNextSegment;
            // The copy carries its own send time; the segment keeps the original's, so that the
            // first acknowledgement tells which of the two arrived.
            const std::uint32_t original = segment->timestamp;
            segment->timestamp = currentTime;
            const int length = static_cast<int>(segment->Length());
            MakeSpace(out, offset, static_cast<int>(SEGMENT_HEADER_BYTES) + length);
            offset += segment->Encode(out.Data(), offset);
            segment->timestamp = original;
            if (length > 0) {
                std::memcpy(out.Data() + offset, segment->stream.data(), static_cast<std::size_t>(length));
                offset += length;
            }
            ++redundantSent;
        }
    }

    if (offset > 0) EmitDatagram(out.Data(), offset);

    // Later segments still get through in this case, so the cut is mild: with 20 in flight and
    // fastResend 2, the threshold becomes 10, unless the minimum is higher, and the window 2 more
    // than that.
    if (change) {
        const std::uint32_t inflight = sendNextSegment - unAcknowledge;
        slowStartThreshold = std::max(inflight / 2, MIN_SLOW_START_SEGMENTS);
        congestionWindowSize = slowStartThreshold + resent;
        increment = congestionWindowSize * maxSegmentSize;
    }
    // Placed after the milder cut so that it overrides it: a time-out sends the window back to one
    // segment.
    if (lost) {
        slowStartThreshold = std::max(window / 2, MIN_SLOW_START_SEGMENTS);
        congestionWindowSize = 1;
        increment = maxSegmentSize;
    }
    // A congestion window of 0, when it is in use, would let no new data out and so bring no
    // acknowledgement to open it.
    if (congestionWindowSize < 1) {
        congestionWindowSize = 1;
        increment = maxSegmentSize;
    }
}

// Covers both directions: received segments not yet read as well as unsent and unacknowledged
// ones.
int Protocol::GetBufferQueueCount() const {
    return static_cast<int>(receiveQueue.Count() + sendQueue.Count() + receiveCount + sendCount);
}

// Gives back spare memory; a ring is dropped only when it holds no segment. Swapping with an empty
// vector frees the storage, which clear() would keep.
void Protocol::Trim() {
    std::vector<std::uint8_t>().swap(buffer);
    // Acknowledgements still waiting for the next flush are state, not spare room.
    if (packetList.empty()) std::vector<Packet>().swap(packetList);
    segmentPool.Trim(TRIM_POOL_SEGMENTS, TRIM_STREAM_BYTES);
    if (sendCount == 0 && sendRing.size() > SMALL_RING_SLOTS) {
        SegmentSlots(SMALL_RING_SLOTS).swap(sendRing);
        sendBase = sendNextSegment;
    }
    if (receiveCount == 0 && receiveRing.size() > SMALL_RING_SLOTS) {
        SegmentSlots(SMALL_RING_SLOTS).swap(receiveRing);
    }
    sendQueue.Shrink(SMALL_RING_SLOTS);
    receiveQueue.Shrink(SMALL_RING_SLOTS);
}

// Leaves out the Protocol object itself, which Peer counts through sizeof(Peer).
std::size_t Protocol::MemoryBytes() const {
    std::size_t bytes = buffer.capacity() + packetList.capacity() * sizeof(Packet) +
                        (sendRing.capacity() + receiveRing.capacity()) * sizeof(std::unique_ptr<Segment>) +
                        sendQueue.SlotBytes() + receiveQueue.SlotBytes() + segmentPool.MemoryBytes();
    for (const auto& slot : sendRing) bytes += slot ? slot->MemoryBytes() : 0;
    for (const auto& slot : receiveRing) bytes += slot ? slot->MemoryBytes() : 0;
    bytes += sendQueue.SegmentBytes() + receiveQueue.SegmentBytes();
    return bytes;
}

// Meant for a protocol with nothing in its rings, as their slots follow the old numbers. Resume(1,
// 1), as Peer calls it, treats number 0 as done in both directions.
void Protocol::Resume(std::uint32_t sendNext, std::uint32_t receiveNext) {
    sendNextSegment = unAcknowledge = sendBase = sendNext;
    receiveNextSegment = receiveNext;
}

// Drops data that has no serial number yet; segments in the ring stay and go on being resent. Peer
// calls this before ending a session over a full queue, so its goodbye is next in line.
void Protocol::ClearSendQueue() {
    while (!sendQueue.Empty()) segmentPool.Push(sendQueue.PopFront());
    sendQueueBytes = 0;
}

Segment* Protocol::FindSentSegment(std::uint32_t serialNumber) {
    return const_cast<Segment*>(static_cast<const Protocol*>(this)->FindSent(serialNumber));
}

// Null for numbers outside the range in flight or already acknowledged. The count is tested first
// because an idle ring may have no slots. The ring keeps ownership of the result.
const Segment* Protocol::FindSent(std::uint32_t serialNumber) const {
    if (sendCount == 0 || Subtract(serialNumber, sendBase) < 0 || Subtract(serialNumber, sendNextSegment) >= 0) {
        return nullptr;
    }
    return sendRing[serialNumber & (sendRing.size() - 1)].get();
}

// Segments are moved one by one because a new size changes their slots: number 5 sits in slot 1 of
// 4 but in slot 5 of 8.
void Protocol::ResizeSendRing(std::size_t minimum) {
    const std::size_t inFlight = sendNextSegment - sendBase;
    const std::size_t size = RoundUpPow2(std::max(minimum, inFlight));
    if (size <= sendRing.size()) return;  // grows here; only Trim shrinks
    SegmentSlots ring(size);
    const std::size_t oldMask = sendRing.size() - 1;
    for (std::uint32_t sn = sendBase; sn != sendNextSegment; ++sn) {
        ring[sn & (size - 1)] = std::move(sendRing[sn & oldMask]);
    }
    sendRing = std::move(ring);
}

// Walks the slots rather than a number range, since the highest waiting number is not recorded; a
// segment's own serialNumber gives its new place.
void Protocol::ResizeReceiveRing(std::size_t minimum) {
    const std::size_t size = RoundUpPow2(minimum);
    if (size <= receiveRing.size()) return;  // grows here; only Trim shrinks
    SegmentSlots ring(size);
    for (auto& slot : receiveRing) {
        if (slot) ring[slot->serialNumber & (size - 1)] = std::move(slot);
    }
    receiveRing = std::move(ring);
}

}  // namespace Corvane::Udp
