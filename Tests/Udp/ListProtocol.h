/*
 * Turns messages into numbered segments and delivers them complete and in order over a lossy
 * datagram output. Send only queues segments; Flush numbers them, emits them and keeps them until
 * acknowledged, resending on timeout or when later ones are acknowledged first. Input applies
 * incoming acknowledgements, notes the ones it owes and sorts data into line, and Receive joins
 * finished messages. Everything outgoing leaves through Flush, which Update calls when the
 * interval is due and which does nothing before the first Update. There is no locking, so calls
 * must not overlap.
 */
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace Corvane::Udp::Testing {

// The ARQ algorithm written the plain way: segments by value in lists, every step in the order
// the protocol documents it, no rings, no pools, no lazy buffers. Tests run it side by side with
// Protocol and compare every emitted byte, so the optimised bookkeeping cannot drift from it.
class ListProtocol {
public:
    using Output = std::function<void(const std::uint8_t* data, int length)>;

    // Also serves as a bare header when the payload is empty. The resend time, timeout and the two
    // counters are local bookkeeping; Encode does not put them on the wire.
    struct Segment {
        std::vector<std::uint8_t> payload;
        std::uint32_t conversation = 0, command = 0, fragment = 0, windowSize = 0, timestamp = 0, serialNumber = 0,
                      unAcknowledge = 0, resendTimestamp = 0, fastAcknowledge = 0, retransmitCount = 0;
        std::int32_t retransmitTimeout = 0;
    };

    explicit ListProtocol(Output output) : onOutput(std::move(output)) {}

    void SetNoDelay(std::uint32_t mode, std::uint32_t flushInterval, std::int32_t resend, bool congestion) {
        noDelay = mode;
        // Takes effect at the next round trip sample; the current receiveRto is not touched here.
        receiveMinRto = mode != 0 ? 30 : 100;
        interval = std::clamp<std::uint32_t>(flushInterval, 10, 5000);
        // A negative value keeps the old setting, while 0 turns fast resending off in Flush.
        if (resend >= 0) fastResend = resend;
        noCongestionWindow = congestion;
    }
    // Zero leaves a window as it is. The receive window is never set below 128, so 100 becomes
    // 128.
    void SetWindowSize(std::uint32_t sendWindow, std::uint32_t receiveWindow) {
        if (sendWindow != 0) sendWindowSize = sendWindow;
        if (receiveWindow != 0) receiveWindowSize = std::max<std::uint32_t>(receiveWindow, 128);
    }
    void SetTransferUnit(std::uint32_t mtu) {
        // Matches the initial buffer: 1200 * 3 + 72 = 3672.
        buffer.assign(static_cast<std::size_t>(mtu) * 3 + 72, 0);
        maxTransferUnit = mtu;
        // Each segment carries a 24 byte header, so 1200 leaves 1176 for payload. The unit must be
        // above 24, as the subtraction is unsigned.
        maxSegmentSize = mtu - 24;
    }

    // Queues the message or refuses it whole: the checks come before the first push, so an error
    // leaves no partial message behind.
    int Send(const std::uint8_t* data, int length) {
        if (length < 0) return -1;
        // Rounds up: 3000 bytes give 3 segments of 1176, 1176 and 648. Length 0 still gives one
        // empty segment, so an empty message arrives as a message.
        const int count = length <= static_cast<int>(maxSegmentSize)
                              ? 1
                              : static_cast<int>((length + maxSegmentSize - 1) / maxSegmentSize);
        // The fragment number has one byte on the wire.
        if (count > 255) return -3;
        // The receiving side needs all fragments in its queue at once to join them, so a message
        // must stay below the window. The local receive window is the measure here.
        if (static_cast<std::uint32_t>(count) >= receiveWindowSize) return -2;
        int offset = 0;
        for (int i = 0; i < count; ++i) {
            const int size = std::min<int>(static_cast<int>(maxSegmentSize), length - offset);
            Segment segment;
            segment.payload.assign(data + offset, data + offset + size);
            // Counts down, such as 2, 1, 0: the first fragment tells how many follow and 0 marks
            // the end of the message.
            segment.fragment = static_cast<std::uint32_t>(count - 1 - i);
            sendQueue.push_back(std::move(segment));
            offset += size;
        }
        return 0;
    }

    int PeekSize() const {
        if (receiveQueue.empty()) return -1;
        const Segment& front = receiveQueue.front();
        if (front.fragment == 0) return static_cast<int>(front.payload.size());
        // A front fragment numbered 2 needs three queued segments. Until then the result is -1,
        // the same as for an empty queue.
        if (receiveQueue.size() < front.fragment + 1) return -1;
        int length = 0;
        for (const Segment& segment : receiveQueue) {
            length += static_cast<int>(segment.payload.size());
            if (segment.fragment == 0) break;
        }
        return length;
    }

    // Hands over one whole message or leaves the queue alone: -1 when it is empty, -2 when the
    // message is incomplete, -3 when the target is too small.
    int Receive(std::uint8_t* target, int length) {
        if (receiveQueue.empty()) return -1;
        const int peekSize = PeekSize();
        if (peekSize < 0) return -2;
        if (peekSize > length) return -3;
        // Must be read before segments are taken out: it records that the queue was full and a
        // window of 0 was being advertised.
        const bool recover = receiveQueue.size() >= receiveWindowSize;
        int copied = 0;
        while (!receiveQueue.empty()) {
            const Segment segment = std::move(receiveQueue.front());
            receiveQueue.pop_front();
            if (!segment.payload.empty()) std::memcpy(target + copied, segment.payload.data(), segment.payload.size());
            copied += static_cast<int>(segment.payload.size());
            if (segment.fragment == 0) break;
        }
        // The freed places may let segments that were waiting in receiveBuffers move up.
        MoveReceiveBufferToQueue();
        // Makes the next Flush announce the reopened window. If the move above filled the queue
        // again, there is nothing to announce.
        if (recover && receiveQueue.size() < receiveWindowSize) probe |= 2;
        return copied;
    }

    // Walks through all segments packed into one datagram. An error stops the walk, but segments
    // already handled stay applied.
    int Input(const std::uint8_t* data, int size) {
        if (data == nullptr || size < 24) return -1;
        const std::uint32_t oldUnAcknowledge = unAcknowledge;
        bool haveAcknowledge = false;
        std::uint32_t latestAcknowledge = 0;
        int offset = 0;
        while (size >= 24) {
            const std::uint32_t conversation = Read32(data + offset);
            if (conversation != 0) return -1;
            const std::uint8_t command = data[offset + 4];
            const std::uint8_t fragment = data[offset + 5];
            const std::uint16_t window = static_cast<std::uint16_t>(data[offset + 6] | (data[offset + 7] << 8));
            const std::uint32_t timestamp = Read32(data + offset + 8);
            const std::uint32_t serialNumber = Read32(data + offset + 12);
            const std::uint32_t una = Read32(data + offset + 16);
            const std::uint32_t length = Read32(data + offset + 20);
            size -= 24;
            // Compared in 64 bits so that a huge length field does not turn negative and pass.
            if (static_cast<std::int64_t>(size) < static_cast<std::int64_t>(length)) return -2;
            if (command < 81 || command > 84) return -3;

            remoteWindowSize = window;
            while (!sendBuffers.empty() && Before(sendBuffers.front().serialNumber, una)) sendBuffers.pop_front();
            // Acknowledged segments have just left the front, so the oldest outstanding number
            // must be recomputed before it is used below.
            ShrinkBuffer();
            if (command == 82) {
                // An acknowledgement returns the timestamp of the segment it confirms, so the
                // difference is the round trip. A timestamp ahead of the clock gives no sample.
                if (Subtract(currentTime, timestamp) >= 0) UpdateAcknowledge(Subtract(currentTime, timestamp));
                ParseAcknowledge(serialNumber);
                ShrinkBuffer();
                if (!haveAcknowledge || Subtract(serialNumber, latestAcknowledge) > 0) latestAcknowledge = serialNumber;
                haveAcknowledge = true;
            } else if (command == 81) {
                // Data beyond the window is neither stored nor acknowledged, so the sender will
                // send it again.
                if (Before(serialNumber, receiveNextSegment + receiveWindowSize)) {
                    // Noted even for data already received, because the earlier acknowledgement
                    // may have been lost and the sender would keep resending.
                    packetList.emplace_back(serialNumber, timestamp);
                    if (!Before(serialNumber, receiveNextSegment)) {
                        Segment segment;
                        segment.command = command;
                        segment.fragment = fragment;
                        segment.windowSize = window;
                        segment.timestamp = timestamp;
                        segment.serialNumber = serialNumber;
                        segment.unAcknowledge = una;
                        segment.payload.assign(data + offset + 24, data + offset + 24 + length);
                        ParseSegment(std::move(segment));
                    }
                }
            } else if (command == 83) {
                // The peer asks for the window; the next Flush answers with command 84. A received
                // 84 needs no branch, since its window was taken above.
                probe |= 2;
            }
            offset += 24 + static_cast<int>(length);
            size -= static_cast<int>(length);
        }
        // Done once per datagram with the newest number, so a segment counts as skipped at most
        // once however many acknowledgements arrive together.
        if (haveAcknowledge) ParseFastAcknowledge(latestAcknowledge);
        // The congestion window grows only when the oldest outstanding number advanced and the
        // peer has room for more.
        if (Subtract(unAcknowledge, oldUnAcknowledge) > 0 && congestionWindowSize < remoteWindowSize) {
            const std::uint32_t mss = maxSegmentSize;
            if (congestionWindowSize < slowStartThreshold) {
                congestionWindowSize += 1;
                increment += mss;
            } else {
                if (increment < mss) increment = mss;
                // Slower growth past the threshold. With mss 1176, window 2 and increment 2352,
                // one step adds 588 + 73 and gives 3013, short of 3 * 1176 = 3528. The next adds
                // 459 + 73 and gives 3545, so the window is recomputed, rounding up, to 4.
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

    void Update(std::uint64_t time) {
        currentTime = static_cast<std::uint32_t>(time);
        if (!updated) {
            // The first call anchors the schedule at the present, so it flushes at once.
            updated = true;
            timestampFlush = currentTime;
        }
        std::int32_t lag = Subtract(currentTime, timestampFlush);
        // A clock that jumped more than ten seconds either way restarts the schedule instead of
        // stalling it or chasing missed flushes.
        if (lag > 10000 || lag < -10000) {
            timestampFlush = currentTime;
            lag = 0;
        }
        if (lag < 0) return;
        timestampFlush += interval;
        // Keeps the pace if only slightly late, else starts over from now. With interval 100 and a
        // flush due at 1000, time 1030 sets the next to 1100, while time 1250 sets it to 1350.
        if (!(currentTime < timestampFlush)) timestampFlush = currentTime + interval;
        Flush();
    }

    // Packs acknowledgements, window probes and data, in that order, into as few datagrams as fit,
    // then adjusts the congestion window by what had to be resent.
    void Flush() {
        if (!updated) return;
        int offset = 0;
        Segment scratch;
        scratch.command = 82;
        // Only segments waiting for Receive reduce the advertised window; out-of-order ones in
        // receiveBuffers do not.
        scratch.windowSize = receiveQueue.size() < receiveWindowSize
                                 ? receiveWindowSize - static_cast<std::uint32_t>(receiveQueue.size())
                                 : 0;
        scratch.unAcknowledge = receiveNextSegment;
        for (const auto& [serialNumber, timestamp] : packetList) {
            // At 24 bytes each, 50 acknowledgements fill a datagram of 1200.
            MakeSpace(offset, 24);
            scratch.serialNumber = serialNumber;
            scratch.timestamp = timestamp;
            offset += Encode(offset, scratch);
        }
        packetList.clear();

        if (remoteWindowSize != 0) {
            probeTimestamp = 0;
            probeWaitTime = 0;
        } else if (probeWaitTime == 0) {
            // A peer that reports window 0 is asked again after 7 seconds, then after 10.5, 15.75
            // and so on up to 120. Without this, a lost window announcement would stop sending for
            // good.
            probeWaitTime = 7000;
            probeTimestamp = currentTime + 7000;
        } else if (Subtract(currentTime, probeTimestamp) >= 0) {
            probeWaitTime = std::max<std::uint32_t>(probeWaitTime, 7000);
            probeWaitTime += probeWaitTime / 2;
            probeWaitTime = std::min<std::uint32_t>(probeWaitTime, 120000);
            probeTimestamp = currentTime + probeWaitTime;
            probe |= 1;
        }
        if ((probe & 1) != 0) {
            scratch.command = 83;
            MakeSpace(offset, 24);
            offset += Encode(offset, scratch);
        }
        if ((probe & 2) != 0) {
            scratch.command = 84;
            MakeSpace(offset, 24);
            offset += Encode(offset, scratch);
        }
        probe = 0;

        std::uint32_t window = std::min(sendWindowSize, remoteWindowSize);
        if (!noCongestionWindow) window = std::min(congestionWindowSize, window);
        // Limits what is in flight: with oldest outstanding number 10 and window 4, numbers 10 to
        // 13 may go out. Serial numbers are given only here, so queued segments have none.
        while (Before(sendNextSegment, unAcknowledge + window) && !sendQueue.empty()) {
            Segment segment = std::move(sendQueue.front());
            sendQueue.pop_front();
            segment.command = 81;
            segment.windowSize = scratch.windowSize;
            segment.timestamp = currentTime;
            segment.serialNumber = sendNextSegment++;
            segment.unAcknowledge = receiveNextSegment;
            segment.resendTimestamp = currentTime;
            segment.fastAcknowledge = 0;
            segment.retransmitCount = 0;
            segment.retransmitTimeout = receiveRto;
            sendBuffers.push_back(std::move(segment));
        }

        // With fast resend off, the threshold becomes a count that is not reached in practice.
        const std::uint32_t resent = fastResend > 0 ? static_cast<std::uint32_t>(fastResend) : 0xFFFFFFFFu;
        // In mode 0 the first timeout gets an eighth extra, so 200 becomes 225.
        const std::uint32_t firstDelay = noDelay == 0 ? static_cast<std::uint32_t>(receiveRto >> 3) : 0;
        bool lost = false;
        bool change = false;
        for (Segment& segment : sendBuffers) {
            bool send = false;
            // The counter includes the first transmission, so 0 means not sent yet.
            if (segment.retransmitCount == 0) {
                send = true;
                segment.retransmitCount = 1;
                segment.retransmitTimeout = receiveRto;
                segment.resendTimestamp = currentTime + static_cast<std::uint32_t>(receiveRto) + firstDelay;
            } else if (Subtract(currentTime, segment.resendTimestamp) >= 0) {
                send = true;
                segment.retransmitCount += 1;
                const auto timeout = static_cast<std::uint32_t>(segment.retransmitTimeout);
                std::uint32_t growth = static_cast<std::uint32_t>(receiveRto / 2);
                // Starting from timeout and receiveRto 200, two timeouts in a row give 400 and 800
                // in mode 0, 300 and 450 in mode 1, and 300 and 400 in higher modes.
                if (noDelay == 0) growth = static_cast<std::uint32_t>(std::max(segment.retransmitTimeout, receiveRto));
                if (noDelay == 1) growth = static_cast<std::uint32_t>(segment.retransmitTimeout / 2);
                segment.retransmitTimeout = static_cast<std::int32_t>(timeout + growth);
                segment.resendTimestamp = currentTime + static_cast<std::uint32_t>(segment.retransmitTimeout);
                lost = true;
            } else if (segment.fastAcknowledge >= resent &&
                       (fastLimit <= 0 || segment.retransmitCount <= static_cast<std::uint32_t>(fastLimit))) {
                // Enough later segments were acknowledged to assume this one is lost, so it goes
                // out before its timer ends. The timeout itself does not grow, and a positive
                // fastLimit restricts how often this path is taken.
                send = true;
                segment.retransmitCount += 1;
                segment.fastAcknowledge = 0;
                segment.resendTimestamp = currentTime + static_cast<std::uint32_t>(segment.retransmitTimeout);
                change = true;
            }
            if (!send) continue;
            // Renewed at every transmission, so the peer echoes the time of the latest copy and
            // also gets the current window and acknowledgement.
            segment.timestamp = currentTime;
            segment.windowSize = scratch.windowSize;
            segment.unAcknowledge = receiveNextSegment;
            // Reserves header and payload together, so a segment is not split between two
            // datagrams.
            MakeSpace(offset, 24 + static_cast<int>(segment.payload.size()));
            offset += Encode(offset, segment);
            if (!segment.payload.empty())
                std::memcpy(buffer.data() + offset, segment.payload.data(), segment.payload.size());
            offset += static_cast<int>(segment.payload.size());
            // Marks the link as dead after 20 transmissions of one segment by default. Flush
            // carries on; reacting is up to whoever reads state.
            if (segment.retransmitCount >= deadLink) state = -1;
        }
        if (offset > 0) onOutput(buffer.data(), offset);
        if (change) {
            // Half of what is in flight becomes the threshold: 20 outstanding with resend 2 give a
            // threshold of 10 and a window of 12.
            slowStartThreshold = std::max<std::uint32_t>((sendNextSegment - unAcknowledge) / 2, 2);
            congestionWindowSize = slowStartThreshold + resent;
            increment = congestionWindowSize * maxSegmentSize;
        }
        // Comes after the milder fast resend case so that a real timeout wins when both happened
        // in one Flush.
        if (lost) {
            slowStartThreshold = std::max<std::uint32_t>(window / 2, 2);
            congestionWindowSize = 1;
            increment = maxSegmentSize;
        }
        // The window starts at 0, so with congestion control on the first Flush sends no data and
        // only raises it to 1.
        if (congestionWindowSize < 1) {
            congestionWindowSize = 1;
            increment = maxSegmentSize;
        }
    }

    // Counts segments, not messages, in both directions and including those awaiting
    // acknowledgement.
    int GetBufferQueueCount() const {
        return static_cast<int>(receiveQueue.size() + sendQueue.size() + receiveBuffers.size() + sendBuffers.size());
    }

    // Despite its name, roundTripTime holds the smoothed deviation; the average is in
    // roundTripTimeSmooth.
    std::int32_t state = 0, fastResend = 0, roundTripTime = 0, roundTripTimeSmooth = 0, receiveRto = 200,
                 receiveMinRto = 100, fastLimit = 5;
    std::uint32_t maxTransferUnit = 1200, maxSegmentSize = 1176, unAcknowledge = 0, sendNextSegment = 0,
                  receiveNextSegment = 0, slowStartThreshold = 2, sendWindowSize = 32, receiveWindowSize = 128,
                  remoteWindowSize = 128, congestionWindowSize = 0, probe = 0, interval = 100, timestampFlush = 100,
                  noDelay = 0, probeTimestamp = 0, probeWaitTime = 0, increment = 0, currentTime = 0, deadLink = 20;
    bool updated = false, noCongestionWindow = false;

private:
    // Signed distance that survives wrap-around: from 0xFFFFFFFE to 2 it is 4. It holds while the
    // two values are less than 2^31 apart.
    static std::int32_t Subtract(std::uint32_t later, std::uint32_t earlier) {
        return static_cast<std::int32_t>(later - earlier);
    }
    static bool Before(std::uint32_t a, std::uint32_t b) { return Subtract(a, b) < 0; }
    static std::uint32_t Read32(const std::uint8_t* p) {
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }

    // With nothing outstanding, the oldest unacknowledged number is the next one to be sent.
    void ShrinkBuffer() { unAcknowledge = sendBuffers.empty() ? sendNextSegment : sendBuffers.front().serialNumber; }

    void ParseAcknowledge(std::uint32_t serialNumber) {
        // Ignores numbers already settled and numbers that were never sent.
        if (Before(serialNumber, unAcknowledge) || !Before(serialNumber, sendNextSegment)) return;
        for (auto it = sendBuffers.begin(); it != sendBuffers.end(); ++it) {
            if (it->serialNumber == serialNumber) {
                sendBuffers.erase(it);
                return;
            }
            // The list ascends by serial number, so a larger one means the segment is already
            // gone.
            if (Before(serialNumber, it->serialNumber)) return;
        }
    }

    void ParseFastAcknowledge(std::uint32_t serialNumber) {
        if (Before(serialNumber, unAcknowledge) || !Before(serialNumber, sendNextSegment)) return;
        for (Segment& segment : sendBuffers) {
            if (Before(serialNumber, segment.serialNumber)) break;
            // With 5, 6 and 7 outstanding and 8 just acknowledged, each of the three counts one
            // more skip.
            if (segment.serialNumber != serialNumber) ++segment.fastAcknowledge;
        }
    }

    void ParseSegment(Segment segment) {
        if (Before(segment.serialNumber, receiveNextSegment) ||
            !Before(segment.serialNumber, receiveNextSegment + receiveWindowSize)) {
            return;
        }
        auto at = receiveBuffers.end();
        bool duplicate = false;
        // Searches from the back, where a segment arriving in order belongs. With 4, 5 and 8
        // stored, 6 passes 8 and stops behind 5.
        while (at != receiveBuffers.begin()) {
            auto previous = std::prev(at);
            if (previous->serialNumber == segment.serialNumber) {
                duplicate = true;
                break;
            }
            if (Before(previous->serialNumber, segment.serialNumber)) break;
            at = previous;
        }
        if (!duplicate) receiveBuffers.insert(at, std::move(segment));
        MoveReceiveBufferToQueue();
    }

    void MoveReceiveBufferToQueue() {
        // Moves only the unbroken run: with 4 expected and 4, 5, 7 stored, 4 and 5 move and 7
        // waits for 6. A full queue also stops it, which holds back the cumulative
        // acknowledgement.
        while (!receiveBuffers.empty() && receiveBuffers.front().serialNumber == receiveNextSegment &&
               receiveQueue.size() < receiveWindowSize) {
            receiveQueue.push_back(std::move(receiveBuffers.front()));
            receiveBuffers.pop_front();
            ++receiveNextSegment;
        }
    }

    // Derives the resend timeout from average and deviation. With interval 100, a first sample of
    // 80 gives 80, 40 and a timeout of 80 + 160 = 240; a second of 120 gives 85, 40 and 245.
    void UpdateAcknowledge(std::int32_t rtt) {
        if (roundTripTimeSmooth == 0) {
            roundTripTimeSmooth = rtt;
            roundTripTime = rtt / 2;
        } else {
            std::int64_t delta = static_cast<std::int64_t>(rtt) - roundTripTimeSmooth;
            if (delta < 0) delta = -delta;
            roundTripTime = static_cast<std::int32_t>((3 * static_cast<std::int64_t>(roundTripTime) + delta) / 4);
            roundTripTimeSmooth =
                static_cast<std::int32_t>((7 * static_cast<std::int64_t>(roundTripTimeSmooth) + rtt) / 8);
            // Zero means that no sample has been taken, so a real average is kept at 1 or more.
            if (roundTripTimeSmooth < 1) roundTripTimeSmooth = 1;
        }
        const std::int64_t rto = static_cast<std::int64_t>(roundTripTimeSmooth) +
                                 std::max<std::int64_t>(interval, 4 * static_cast<std::int64_t>(roundTripTime));
        receiveRto = static_cast<std::int32_t>(std::clamp<std::int64_t>(rto, receiveMinRto, 60000));
    }

    void MakeSpace(int& offset, int space) {
        // Emits what has gathered if the next piece would exceed the transfer unit, and restarts
        // at the front. The caller's offset changes, so it must be read after this call.
        if (offset + space > static_cast<int>(maxTransferUnit)) {
            onOutput(buffer.data(), offset);
            offset = 0;
        }
    }

    // Writes the 24 byte header in the little-endian layout that Input reads. The payload is the
    // caller's job, directly behind it.
    int Encode(int offset, const Segment& segment) {
        auto write32 = [this](int at, std::uint32_t value) {
            for (int i = 0; i < 4; ++i)
                buffer[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(value >> (8 * i));
        };
        write32(offset, 0);
        buffer[static_cast<std::size_t>(offset + 4)] = static_cast<std::uint8_t>(segment.command);
        buffer[static_cast<std::size_t>(offset + 5)] = static_cast<std::uint8_t>(segment.fragment);
        buffer[static_cast<std::size_t>(offset + 6)] = static_cast<std::uint8_t>(segment.windowSize);
        buffer[static_cast<std::size_t>(offset + 7)] = static_cast<std::uint8_t>(segment.windowSize >> 8);
        write32(offset + 8, segment.timestamp);
        write32(offset + 12, segment.serialNumber);
        write32(offset + 16, segment.unAcknowledge);
        write32(offset + 20, static_cast<std::uint32_t>(segment.payload.size()));
        return 24;
    }

    Output onOutput;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(3672);
    // Serial number and timestamp of each acknowledgement owed, emptied by every Flush.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> packetList;
    // sendBuffers and receiveBuffers stay sorted by serial number, which the early exits above
    // rely on.
    std::deque<Segment> sendBuffers, receiveBuffers, sendQueue, receiveQueue;
};

}  // namespace Corvane::Udp::Testing
