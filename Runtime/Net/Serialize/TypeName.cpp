/*
 * Demangles C++ type names here, so TypeName.h needs no platform header for it.
 */
#include "Net/Serialize/TypeName.h"

#include "Platform/Demangle.h"

namespace Corvane::Net {

std::string DemangledName(const std::type_info& type) { return Engine::Demangle(type.name()); }

}  // namespace Corvane::Net
