#pragma once
// Rewind: puts a reader back where a composite read started unless the read completed, so a
// value that fails half-way (a prefix read, then too few bytes) consumes nothing.
#include <cstdint>

#include <corvane/net/wire/NetworkReader.h>

namespace Corvane::Net {

class Rewind {
public:
    explicit Rewind(NetworkReader& reader) : target(reader), mark(reader.position) {}
    Rewind(const Rewind&) = delete;
    Rewind& operator=(const Rewind&) = delete;
    ~Rewind() {
        if (!committed) target.position = mark;
    }
    void Commit() { committed = true; }

private:
    NetworkReader& target;
    std::int32_t mark;
    bool committed = false;
};

}  // namespace Corvane::Net
