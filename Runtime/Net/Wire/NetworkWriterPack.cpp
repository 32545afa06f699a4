#include <corvane/net/wire/NetworkWriterPack.h>

#include <utility>

#include <corvane/platform/Log.h>

namespace Corvane::Net {

NetworkWriterPack::~NetworkWriterPack() {
    while (!writers.Empty()) NetworkWriter::Push(writers.PopFront());
    NetworkWriter::Push(std::move(writer));
}

void NetworkWriterPack::WriteEnqueue(ArraySegment segment, double timeStamp) {
    if (writer && threshold < static_cast<std::int64_t>(writer->position) + segment.count)
        writers.PushBack(std::move(writer));
    if (!writer) {
        writer = NetworkWriter::Pop().Release();
        writer->WriteDouble(timeStamp);
    }
    writer->WriteBytesInternal(segment.array, segment.offset, segment.count);
}

NetworkWriter& NetworkWriterPack::Open(double timeStamp) {
    openJoined = writer != nullptr;
    if (!writer) {
        writer = NetworkWriter::Pop().Release();
        writer->WriteDouble(timeStamp);
    }
    openAt = writer->position;
    openStamp = timeStamp;
    return *writer;
}

void NetworkWriterPack::Close() {
    const std::int32_t size = writer->position - openAt;
    if (!openJoined || threshold >= static_cast<std::int64_t>(openAt) + size) return;
    // It would push the batch past the threshold: the batch ends before it and the message opens
    // the next one (a copy only at a batch boundary).
    auto next = NetworkWriter::Pop().Release();
    next->WriteDouble(openStamp);
    next->WriteBytesInternal(writer->data(), openAt, size);
    writer->position = openAt;
    writers.PushBack(std::move(writer));
    writer = std::move(next);
}

bool NetworkWriterPack::WriteDequeue(NetworkWriter& target) {
    if (!writers.Empty()) {
        CopyToTarget(writers.PopFront(), target);
        return true;
    }
    if (writer) {
        CopyToTarget(std::move(writer), target);
        return true;
    }
    return false;
}

void NetworkWriterPack::CopyToTarget(std::unique_ptr<NetworkWriter> origin, NetworkWriter& target) {
    if (target.position == 0) {
        // The usual case: an empty target takes the batch's buffer and the batch writer goes back
        // to the pool with the target's old one, so the bytes are not copied.
        std::swap(target.buffer, origin->buffer);
        std::swap(target.capacity, origin->capacity);
        target.position = origin->position;
        origin->position = 0;
    } else {
        Engine::Log::Error("拷贝需要一个空的写入器！!");
        target.WriteBytesInternal(origin->data(), 0, origin->position);
    }
    NetworkWriter::Push(std::move(origin));
}

}  // namespace Corvane::Net
