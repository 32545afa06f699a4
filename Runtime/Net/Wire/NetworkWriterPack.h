#pragma once
// NetworkWriterPack: the send-side batcher of one connection and channel. Messages are appended
// to a batch (an 8-byte timestamp, then the messages back to back) until the next one would
// push it past `threshold`; a message larger than that travels alone in a batch of its own.
#include <cstdint>

#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/WriterQueue.h>

namespace Corvane::Net {

class NetworkWriterPack {
public:
    explicit NetworkWriterPack(std::int32_t threshold) : threshold(threshold) {}
    NetworkWriterPack(const NetworkWriterPack&) = delete;
    NetworkWriterPack& operator=(const NetworkWriterPack&) = delete;
    ~NetworkWriterPack();

    /// Appends one serialized message; `timeStamp` stamps the batch when this starts a new one.
    void WriteEnqueue(ArraySegment segment, double timeStamp);
    /// Writes one message in place: Open returns the batch writer to encode it into (a new batch
    /// stamped `timeStamp` when none is being filled), Close ends the message. The batches come
    /// out as WriteEnqueue would make them, without encoding the message elsewhere first.
    NetworkWriter& Open(double timeStamp);
    void Close();
    /// The batch being filled (after Open: the one the message goes into).
    [[nodiscard]] NetworkWriter* current() const { return writer.get(); }
    /// Appends the oldest batch to `target` (which should be empty) and releases it; false when
    /// there is none.
    bool WriteDequeue(NetworkWriter& target);

    /// Finished batches waiting for WriteDequeue, plus the one being filled.
    [[nodiscard]] std::size_t Count() const { return writers.Count() + (writer ? 1 : 0); }

    const std::int32_t threshold;

private:
    static void CopyToTarget(std::unique_ptr<NetworkWriter> origin, NetworkWriter& target);

    WriterQueue writers;
    std::unique_ptr<NetworkWriter> writer;
    // The message being written in place: where it starts, the stamp of a batch it may open and
    // whether it joined a batch that already held messages.
    std::int32_t openAt = 0;
    double openStamp = 0;
    bool openJoined = false;
};

}  // namespace Corvane::Net
