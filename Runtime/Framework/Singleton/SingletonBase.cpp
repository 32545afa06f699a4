/*
 * Turns demangled type names into the dotted form for log messages and the bare form that names a
 * singleton's new scene object.
 */
#include <corvane/framework/Singleton/SingletonBase.h>

#include <corvane/platform/Demangle.h>

namespace Corvane::detail {

std::string TypeFullName(const std::type_info& type) {
    const std::string name = Engine::Demangle(type.name());
    std::string dotted;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "::") == 0) {
            dotted += '.';
            // Skips the second colon, so A::B becomes A.B.
            ++i;
        } else {
            dotted += name[i];
        }
    }
    return dotted;
}

std::string TypeSimpleName(const std::type_info& type) {
    std::string name = Engine::Demangle(type.name());
    // Cut before the search for the last ::, which in Foo<A::B> would match inside the brackets
    // and leave B>.
    if (auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
    if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

}  // namespace Corvane::detail
