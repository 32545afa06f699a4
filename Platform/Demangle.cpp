#include <corvane/platform/Demangle.h>

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace Engine {

std::string Demangle(const char* mangledName) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangledName, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangledName);
}

}  // namespace Engine
