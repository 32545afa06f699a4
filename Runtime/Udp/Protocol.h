#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <corvane/udp/ByteSegment.h>
#include <corvane/udp/Scratch.h>
#include <corvane/udp/Segment.h>
#include <corvane/udp/SegmentPool.h>
#include <corvane/udp/SegmentQueue.h>

namespace Corvane::Udp {

// The ARQ layer: a reliable, ordered message stream over an unreliable datagram path, with
// retransmission on timeout, fast retransmission, sliding windows, window probes, fragmentation
// and an optional congestion window. It owns no socket and reads no clock: the owner feeds
// received datagrams to Input, drives it with Update(currentTime) and gets finished datagrams
// through the output callback (the bytes are only valid during the call).
//
// Fields are public so that the owner can read statistics and tests can inspect the state; only
// the owner of the protocol writes them.
class Protocol {
public:
    using Output = std::function<void(const std::uint8_t* data, int length)>;

    // The fragment field is one byte: a message may use at most this many segments.
    static constexpr std::uint32_t MAX_FRAGMENTS = 255;
    // A clock that moved further than this (either way) since the last flush was stepped or
    // stalled: Update flushes at once and restarts its schedule instead of catching up.
    static constexpr std::uint32_t CLOCK_JUMP_MS = 10000;
    // Segments in flight before the first acknowledgement, until SetWindowSize says otherwise.
    static constexpr std::uint32_t DEFAULT_SEND_WINDOW_SEGMENTS = 32;
    // Floor of the receive window: enough for a fragmented message plus the traffic around it.
    static constexpr std::uint32_t MIN_RECEIVE_WINDOW_SEGMENTS = 128;
    // Datagram limit before SetTransferUnit: fits the smallest path MTU seen on mobile networks.
    static constexpr std::uint32_t DEFAULT_MTU_BYTES = 1200;
    // Every segment's fixed header (conversation .. length) in front of its payload.
    static constexpr std::uint32_t SEGMENT_HEADER_BYTES = SegmentHeader::BYTES;
    // Flush period before SetNoDelay: bundles acknowledgements while keeping latency tolerable.
    static constexpr std::uint32_t DEFAULT_INTERVAL_MS = 100;
    // Lowest retransmission timeout in no-delay mode: a loss costs at most a few frames.
    static constexpr std::uint32_t NO_DELAY_MIN_RTO_MS = 30;
    // Lowest retransmission timeout otherwise: no spurious resends on an ordinary path's jitter.
    static constexpr std::uint32_t MIN_RTO_MS = 100;
    // Timeout before the first round-trip sample exists.
    static constexpr std::uint32_t DEFAULT_RTO_MS = 200;
    // Ceiling of the backed-off timeout: a link silent this long is dead to the session anyway.
    static constexpr std::uint32_t MAX_RTO_MS = 60000;
    // Segment commands (the command byte on the wire).
    static constexpr std::uint32_t CMD_PUSH = 81;     // data
    static constexpr std::uint32_t CMD_ACK = 82;      // acknowledges one data segment
    static constexpr std::uint32_t CMD_WIN_ASK = 83;  // asks the other side to announce its window
    static constexpr std::uint32_t CMD_WIN_INS = 84;  // announces the window
    // Probe flags: which window segment the next flush must send.
    static constexpr std::uint32_t ASK_SEND = 1;
    static constexpr std::uint32_t ASK_TELL = 2;
    // Transmissions of one segment after which the link counts as dead (state -1): with the
    // backed-off timeout that is far longer than any session waits.
    static constexpr std::uint32_t DEAD_LINK_TRANSMISSIONS = 20;
    // Slow-start threshold at the start, and the lowest it falls to after a loss.
    static constexpr std::uint32_t INITIAL_SLOW_START_SEGMENTS = 2;
    static constexpr std::uint32_t MIN_SLOW_START_SEGMENTS = 2;
    // A zero remote window is probed first after this long, then half as long again each time
    // up to the maximum, so a stalled receiver is asked rarely but never forgotten.
    static constexpr std::uint32_t PROBE_FIRST_WAIT_MS = 7000;
    static constexpr std::uint32_t PROBE_MAX_WAIT_MS = 120000;
    // Fast resends stop once a segment has been sent this often: past that only its timeout
    // resends it, so a path that keeps losing it is not flooded.
    static constexpr std::int32_t FAST_RESEND_MAX_TRANSMISSIONS = 5;

    // One acknowledgement waiting for the next flush.
    struct Packet {
        std::uint32_t serialNumber;
        std::uint32_t timestamp;
    };

    // `ownBuffer` false: no assembly buffer of its own, every flush borrows the thread's (a peer's
    // protocol, so that a session costs no datagram buffer and creating one allocates little).
    Protocol(std::uint32_t conversation, Output onOutput, bool ownBuffer = true);

    void SetNoDelay(std::uint32_t noDelay, std::uint32_t interval, std::int32_t resend, bool congestion);
    void SetWindowSize(std::uint32_t sendWindow, std::uint32_t receiveWindow);
    // Refuses values below 50 with an error line and returns false.
    bool SetTransferUnit(std::uint32_t maxTransferUnit);
    // Redundancy mode (off by default): every segment of at most `sizeLimit` payload bytes that
    // is still unacknowledged `delay` ms after its first transmission (0: one flush interval) is
    // sent once more (up to `copies` times, `delay` apart), unless the connection is congested.
    // A copied segment is resent at the next flush as soon as one acknowledgement of a later
    // transmission shows that the original and its copy are both missing. See Flush.
    void SetRedundancy(bool on, std::uint32_t sizeLimit, std::uint32_t delay, std::uint32_t copies = 1);

    // Queues one message. 0 ok, -1 negative length, -2 needs as many fragments as the receive
    // window or more, -3 more than MAX_FRAGMENTS fragments (with an error line).
    int Send(const std::uint8_t* buffer, int offset, int length);
    // The same for a message made of one header byte followed by `length` bytes of `data`.
    int Send(std::uint8_t header, const std::uint8_t* data, int length);

    int PeekSize() const;
    // Size copied, -1 nothing queued, -2 incomplete, -3 buffer too small (or negative length).
    int Receive(std::uint8_t* buffer, int length);
    // 0 ok, -1 null / short / foreign conversation, -2 truncated segment, -3 unknown command.
    // Segments before a failing one have been applied; nothing is read outside the datagram.
    int Input(ByteSegment datagram);
    // The same for `size` bytes at `data + offset` (-1 for a negative offset or size).
    int Input(const std::uint8_t* data, int offset, int size);

    void Update(std::uint64_t currentTime);
    void Flush();
    // True when a flush now would send something that should not wait for the next interval:
    // acknowledgements, a probe, a resend that acknowledgements made due, or queued data the
    // window has room for. The low-latency mode flushes at the end of each step when it is.
    bool HasUrgentOutput() const;
    // Milliseconds from `now` until Update would flush with something to do; NOTHING_DUE when a
    // flush would emit nothing (no data in flight or queued, no acknowledgement, no probe).
    static constexpr std::uint32_t NOTHING_DUE = 0xFFFFFFFFu;
    std::uint32_t MsUntilFlush(std::uint32_t now) const;

    int GetBufferQueueCount() const;
    std::uint32_t WindowUnused() const;

    // Drops every message still waiting for window space.
    void ClearSendQueue();
    // Continues a stream whose first serial numbers were exchanged elsewhere: the next segment
    // sent gets `sendNext`, the next one expected is `receiveNext`. Only on a protocol that has
    // not sent or received anything yet.
    void Resume(std::uint32_t sendNext, std::uint32_t receiveNext);
    // Gives back what a quiet connection does not need: the assembly buffer, spare segments
    // beyond a few, empty rings and queues beyond a few slots. Everything grows back on need;
    // nothing on the wire changes.
    void Trim();
    // Heap bytes held by this protocol's buffers, rings, queues and segments.
    std::size_t MemoryBytes() const;

    int SendBufferCount() const { return static_cast<int>(sendCount); }
    int ReceiveBufferCount() const { return static_cast<int>(receiveCount); }
    int SendQueueCount() const { return static_cast<int>(sendQueue.Count()); }
    // Bytes accepted by Send and not yet acknowledged: the payload waiting in the send queue, and
    // the segments in flight counted at the full segment size.
    std::size_t SendQueueBytes() const { return sendQueueBytes + sendCount * maxSegmentSize; }
    int ReceiveQueueCount() const { return static_cast<int>(receiveQueue.Count()); }
    // The in-flight segment with this serial number, or null.
    const Segment* FindSent(std::uint32_t serialNumber) const;

    static std::int32_t Subtract(std::uint32_t later, std::uint32_t earlier) {
        return static_cast<std::int32_t>(later - earlier);
    }

    // 32-bit fields first and the flags after them, so that the record has no padding: every
    // session holds one.
    std::int32_t state = 0;
    std::int32_t fastResend = 0;
    std::int32_t roundTripTime = 0;
    std::int32_t roundTripTimeSmooth = 0;
    std::int32_t receiveRto = DEFAULT_RTO_MS;
    std::int32_t receiveMinRto = MIN_RTO_MS;
    std::uint32_t maxTransferUnit = DEFAULT_MTU_BYTES;
    std::uint32_t maxSegmentSize = DEFAULT_MTU_BYTES - SEGMENT_HEADER_BYTES;
    std::uint32_t unAcknowledge = 0;
    std::uint32_t sendNextSegment = 0;
    std::uint32_t receiveNextSegment = 0;
    std::uint32_t slowStartThreshold = INITIAL_SLOW_START_SEGMENTS;
    std::uint32_t sendWindowSize = DEFAULT_SEND_WINDOW_SEGMENTS;
    std::uint32_t receiveWindowSize = MIN_RECEIVE_WINDOW_SEGMENTS;
    std::uint32_t remoteWindowSize = MIN_RECEIVE_WINDOW_SEGMENTS;
    std::uint32_t congestionWindowSize = 0;
    std::uint32_t probe = 0;
    std::uint32_t interval = DEFAULT_INTERVAL_MS;
    std::uint32_t timestampFlush = DEFAULT_INTERVAL_MS;
    std::uint32_t noDelay = 0;
    std::uint32_t probeTimestamp = 0;
    std::uint32_t probeWaitTime = 0;
    std::uint32_t increment = 0;
    std::uint32_t currentTime = 0;
    std::uint32_t deadLink = DEAD_LINK_TRANSMISSIONS;
    std::int32_t fastLimit = FAST_RESEND_MAX_TRANSMISSIONS;
    std::uint32_t conversation;
    std::uint32_t redundantLimit = 0;
    std::uint32_t redundantDelay = 0;
    std::uint32_t redundantCopies = 1;
    bool updated = false;
    bool noCongestionWindow = false;
    bool redundant = false;
    // Acknowledgements made a resend due (fast resend, lost copies): flushed early in low-latency mode.
    bool resendDue = false;

private:
    // Ring bookkeeping (see sendRing, receiveRing below), kept with the other 32-bit fields.
    std::uint32_t sendBase = 0;
    std::uint32_t sendCount = 0;
    std::uint32_t receiveCount = 0;

public:
    std::vector<std::uint8_t> buffer;
    Output onOutput;

    // Statistics (not part of the protocol): segments emitted, timeout and fast retransmissions.
    std::uint64_t sentSegments = 0;
    std::uint64_t lostSegments = 0;
    std::uint64_t fastResentSegments = 0;
    std::uint64_t sentBytes = 0;      // bytes handed to the output
    std::uint64_t sentDatagrams = 0;  // datagrams handed to the output
    std::uint64_t redundantSent = 0;  // redundant copies sent
    // Copies whose original (or its acknowledgement) was lost, seen from the acknowledgements.
    std::uint64_t redundantNeeded = 0;

private:
    int SendParts(const std::uint8_t* prefix, int prefixLength, const std::uint8_t* data, int length);
    void CountNeededCopies(ByteSegment datagram);
    Segment* FindSentSegment(std::uint32_t serialNumber);
    void ParseUnAcknowledge(std::uint32_t una);
    void ShrinkBuffer();
    void ParseAcknowledge(std::uint32_t serialNumber);
    void ParseFastAcknowledge(std::uint32_t serialNumber);
    void ParseSegment(std::unique_ptr<Segment> segment);
    void MoveReceiveBufferToQueue();
    void UpdateAcknowledge(std::int32_t rtt);
    void ProbeUpdate();
    void MarkLostCopies(std::uint32_t serialNumber, std::uint32_t acknowledgedTime);
    void MakeSpace(ScratchLease& out, int& offset, int space);
    void EmitDatagram(const std::uint8_t* data, int length);
    void CompactSendFront();
    void ResizeSendRing(std::size_t minimum);
    void ResizeReceiveRing(std::size_t minimum);

    SegmentPool segmentPool;
    std::vector<Packet> packetList;
    // In-flight segments, slot (serialNumber & mask) for serial numbers [sendBase, sendNextSegment);
    // acknowledged ones leave holes. The front slot is kept occupied while any segment is in flight.
    // Both rings start small and grow on need (Trim shrinks them when empty), so windows of
    // thousands of segments cost memory only once they are used.
    SegmentSlots sendRing;
    // Out-of-order received segments, slot (serialNumber & mask); all lie in
    // [receiveNextSegment, receiveNextSegment + receiveWindowSize).
    SegmentSlots receiveRing;
    std::size_t sendQueueBytes = 0;  // payload bytes in sendQueue
    SegmentQueue sendQueue;
    SegmentQueue receiveQueue;
};

}  // namespace Corvane::Udp
