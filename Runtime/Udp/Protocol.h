#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

    static constexpr std::uint32_t FRG_MAX = 255;
    static constexpr std::uint32_t TIME_OUT = 10000;  // clock jump that resynchronises the flush timer
    static constexpr std::uint32_t WIN_SND = 32;
    static constexpr std::uint32_t WIN_RCV = 128;
    static constexpr std::uint32_t MTU_DEF = 1200;
    static constexpr std::uint32_t OVERHEAD = 24;
    static constexpr std::uint32_t INTERVAL = 100;
    static constexpr std::uint32_t RTO_NDL = 30;
    static constexpr std::uint32_t RTO_MIN = 100;
    static constexpr std::uint32_t RTO_DEF = 200;
    static constexpr std::uint32_t RTO_MAX = 60000;
    static constexpr std::uint32_t CMD_PUSH = 81;
    static constexpr std::uint32_t CMD_ACK = 82;
    static constexpr std::uint32_t CMD_WIN_ASK = 83;
    static constexpr std::uint32_t CMD_WIN_INS = 84;
    static constexpr std::uint32_t ASK_SEND = 1;
    static constexpr std::uint32_t ASK_TELL = 2;
    static constexpr std::uint32_t DEAD_LINK = 20;
    static constexpr std::uint32_t THRESH_INIT = 2;
    static constexpr std::uint32_t THRESH_MIN = 2;
    static constexpr std::uint32_t PROBE_INIT = 7000;
    static constexpr std::uint32_t PROBE_LIMIT = 120000;
    static constexpr std::int32_t FAST_ACK_LIMIT = 5;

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
    // window or more, -3 more than FRG_MAX fragments (with an error line).
    int Send(const std::uint8_t* buffer, int offset, int length);
    // The same for a message made of one header byte followed by `length` bytes of `data`.
    int Send(std::uint8_t header, const std::uint8_t* data, int length);

    int PeekSize() const;
    // Size copied, -1 nothing queued, -2 incomplete, -3 buffer too small (or negative length).
    int Receive(std::uint8_t* buffer, int length);
    // 0 ok, -1 null / short / foreign conversation, -2 truncated segment, -3 unknown command.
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
    std::int32_t receiveRto = RTO_DEF;
    std::int32_t receiveMinRto = RTO_MIN;
    std::uint32_t maxTransferUnit = MTU_DEF;
    std::uint32_t maxSegmentSize = MTU_DEF - OVERHEAD;
    std::uint32_t unAcknowledge = 0;
    std::uint32_t sendNextSegment = 0;
    std::uint32_t receiveNextSegment = 0;
    std::uint32_t slowStartThreshold = THRESH_INIT;
    std::uint32_t sendWindowSize = WIN_SND;
    std::uint32_t receiveWindowSize = WIN_RCV;
    std::uint32_t remoteWindowSize = WIN_RCV;
    std::uint32_t congestionWindowSize = 0;
    std::uint32_t probe = 0;
    std::uint32_t interval = INTERVAL;
    std::uint32_t timestampFlush = INTERVAL;
    std::uint32_t noDelay = 0;
    std::uint32_t probeTimestamp = 0;
    std::uint32_t probeWaitTime = 0;
    std::uint32_t increment = 0;
    std::uint32_t currentTime = 0;
    std::uint32_t deadLink = DEAD_LINK;
    std::int32_t fastLimit = FAST_ACK_LIMIT;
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
    void CountNeededCopies(const std::uint8_t* data, int offset, int size);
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
