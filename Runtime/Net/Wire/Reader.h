#pragma once
// Reader<T>: the process-wide codec slot of type T for reading (see Writer<T>).
namespace Corvane::Net {

class NetworkReader;

template <class T>
struct Reader {
    using Function = T (*)(NetworkReader& reader);
    static inline Function read = nullptr;
};

}  // namespace Corvane::Net
