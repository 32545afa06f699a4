/*
 * Queues pooled copies of received batches and points one shared reader at the front one.
 * NextBatch, the slow path of ReadDequeue, releases a batch once it is read out and loads the one
 * behind it.
 */
#include <corvane/net/wire/NetworkReaderPack.h>

#include <corvane/net/wire/NetworkConst.h>
#include <corvane/net/wire/NetworkWriter.h>

namespace Corvane::Net {

NetworkReaderPack::~NetworkReaderPack() {
    while (!writers.Empty()) NetworkWriter::Push(writers.PopFront());
}

bool NetworkReaderPack::ReadEnqueue(ArraySegment segment) {
    if (segment.count < NetworkConst::HeaderSize) return false;
    auto copy = NetworkWriter::Pop().Release();
    copy->WriteBytesInternal(segment.array, segment.offset, segment.count);
    // Otherwise the reader is still on the front batch, and NextBatch loads this one in its turn.
    if (writers.Empty()) CopyToReader(*copy);
    writers.PushBack(std::move(copy));
    return true;
}

bool NetworkReaderPack::NextBatch(NetworkReader*& outReader, double& outRemoteTime) {
    outReader = nullptr;
    outRemoteTime = 0;
    if (writers.Empty() || !reader.buffer.array) return false;
    if (reader.Residue() == 0) {
        NetworkWriter::Push(writers.PopFront());
        if (writers.Empty()) {
            // Nothing may keep pointing into the released batch.
            reader.SetBuffer({});
            remoteTime = 0;
            return false;
        }
        CopyToReader(writers.Front());
    }
    outReader = &reader;
    outRemoteTime = remoteTime;
    return true;
}

void NetworkReaderPack::CopyToReader(NetworkWriter& batch) {
    reader.SetBuffer(batch.ToArraySegment());
    // Consumes the timestamp, which ReadEnqueue's size check guarantees is there, so Residue
    // counts message bytes only.
    remoteTime = reader.ReadDouble();
}

}  // namespace Corvane::Net
