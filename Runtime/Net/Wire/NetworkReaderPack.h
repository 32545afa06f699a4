#pragma once
// NetworkReaderPack: the receive-side unbatcher of one connection. Received batches are copied
// into pooled writers and queued in arrival order; one reader walks the front batch message by
// message, and `remoteTime` is that batch's timestamp.
#include <cstddef>

#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/WriterQueue.h>

namespace Corvane::Net {

class NetworkReaderPack {
public:
    NetworkReaderPack() = default;
    NetworkReaderPack(const NetworkReaderPack&) = delete;
    NetworkReaderPack& operator=(const NetworkReaderPack&) = delete;
    ~NetworkReaderPack();

    [[nodiscard]] std::size_t Count() const { return writers.Count(); }

    /// Copies and queues one received batch; false (nothing kept) when it is shorter than the
    /// 8-byte header.
    bool ReadEnqueue(ArraySegment segment);
    /// The reader positioned at the next unread message and its batch's timestamp; false (and
    /// remoteTime 0) when every batch has been read. A fully read batch is released here.
    bool ReadDequeue(NetworkReader*& outReader, double& outRemoteTime) {
        // Inside a batch (every message but the last of each): no queue work.
        if (!writers.Empty() && reader.buffer.array && reader.Residue() > 0) [[likely]] {
            outReader = &reader;
            outRemoteTime = remoteTime;
            return true;
        }
        return NextBatch(outReader, outRemoteTime);
    }

private:
    bool NextBatch(NetworkReader*& outReader, double& outRemoteTime);
    void CopyToReader(NetworkWriter& batch);

    WriterQueue writers;
    NetworkReader reader;
    double remoteTime = 0;
};

}  // namespace Corvane::Net
