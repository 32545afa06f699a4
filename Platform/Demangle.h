#pragma once
// The readable C++ name of a type, for logs and default names.
#include <string>

namespace Engine {

/// The demangled form of a mangled type name (std::type_info::name()); the name itself when it
/// cannot be demangled.
std::string Demangle(const char* mangledName);

}  // namespace Engine
