#pragma once
// Rewind: puts a reader back where a composite read started unless the read completed, so a
// value that fails half-way (a prefix read, then too few bytes) consumes nothing.
#include <cstdint>

#include <corvane/net/wire/NetworkReader.h>

namespace Corvane::Net {

class Rewind {
public:
    explicit Rewind(NetworkReader& reader) : reader_(reader), start_(reader.position) {}
    Rewind(const Rewind&) = delete;
    Rewind& operator=(const Rewind&) = delete;
    ~Rewind() {
        if (!done_) reader_.position = start_;
    }
    void Commit() { done_ = true; }

private:
    NetworkReader& reader_;
    std::int32_t start_;
    bool done_ = false;
};

}  // namespace Corvane::Net
