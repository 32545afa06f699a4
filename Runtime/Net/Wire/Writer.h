#pragma once
// Writer<T>: the process-wide codec slot of type T for writing. Filled once at start-up
// (NetworkGenerator) or by game code for its own types, read on every NetworkWriter::Write<T>.
// A plain function pointer keeps the call as cheap as a direct one.
namespace Corvane::Net {

class NetworkWriter;

template <class T>
struct Writer {
    using Function = void (*)(NetworkWriter& writer, const T& value);
    static inline Function write = nullptr;
};

}  // namespace Corvane::Net
