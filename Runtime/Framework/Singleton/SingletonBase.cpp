#include "Framework/Singleton/SingletonBase.h"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace Corvane::detail {
namespace {

std::string Demangle(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

std::string TypeFullName(const std::type_info& type) {
    std::string name = Demangle(type);
    std::string dotted;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "::") == 0) {
            dotted += '.';
            ++i;
        } else {
            dotted += name[i];
        }
    }
    return dotted;
}

std::string TypeSimpleName(const std::type_info& type) {
    std::string name = Demangle(type);
    if (auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
    if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

}  // namespace Corvane::detail
