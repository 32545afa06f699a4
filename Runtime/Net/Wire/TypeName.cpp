/*
 * Demangles the type_info name, the fallback text for types without their own.
 */
#include <corvane/net/wire/TypeName.h>

#include <corvane/platform/Demangle.h>

namespace Corvane::Net {

std::string DemangledName(const std::type_info& type) { return Engine::Demangle(type.name()); }

}  // namespace Corvane::Net
