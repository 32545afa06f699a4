#pragma once
// Full type names in the .NET style ("System.Int32", "Corvane.Net.PingMessage"). They appear in
// log and error texts and, for messages, they are hashed into the wire id, so they are part of
// the protocol. A type gives its name with a static `FullName` member or a TypeName
// specialisation; anything else falls back to the C++ name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <corvane/platform/Math/Math.h>

namespace Corvane::Net {

/// The C++ name of a type, demangled.
std::string DemangledName(const std::type_info& type);

template <class T>
struct TypeName {
    static std::string Get() {
        if constexpr (requires { T::FullName; }) {
            return std::string(T::FullName);
        } else {
            return DemangledName(typeid(T));
        }
    }
};

#define CORVANE_NET_TYPE_NAME(type, name)         \
    template <>                                   \
    struct TypeName<type> {                       \
        static std::string Get() { return name; } \
    }

CORVANE_NET_TYPE_NAME(std::uint8_t, "System.Byte");
CORVANE_NET_TYPE_NAME(std::int8_t, "System.SByte");
CORVANE_NET_TYPE_NAME(char16_t, "System.Char");
CORVANE_NET_TYPE_NAME(bool, "System.Boolean");
CORVANE_NET_TYPE_NAME(std::int16_t, "System.Int16");
CORVANE_NET_TYPE_NAME(std::uint16_t, "System.UInt16");
CORVANE_NET_TYPE_NAME(std::int32_t, "System.Int32");
CORVANE_NET_TYPE_NAME(std::uint32_t, "System.UInt32");
CORVANE_NET_TYPE_NAME(std::int64_t, "System.Int64");
CORVANE_NET_TYPE_NAME(std::uint64_t, "System.UInt64");
CORVANE_NET_TYPE_NAME(float, "System.Single");
CORVANE_NET_TYPE_NAME(double, "System.Double");
CORVANE_NET_TYPE_NAME(std::string, "System.String");
CORVANE_NET_TYPE_NAME(std::optional<std::string>, "System.String");
CORVANE_NET_TYPE_NAME(std::vector<std::uint8_t>, "System.Byte[]");
CORVANE_NET_TYPE_NAME(std::optional<std::vector<std::uint8_t>>, "System.Byte[]");
// The engine's math kinds carry the engine stand-in's namespace.
CORVANE_NET_TYPE_NAME(Engine::Vector2, "Engine.Vector2");
CORVANE_NET_TYPE_NAME(Engine::Vector3, "Engine.Vector3");
CORVANE_NET_TYPE_NAME(Engine::Vector4, "Engine.Vector4");
CORVANE_NET_TYPE_NAME(Engine::Quaternion, "Engine.Quaternion");

/// A nullable value type: "System.Nullable`1<T>" (texts and byte arrays are nullable by nature
/// and keep their own names, above).
template <class T>
struct TypeName<std::optional<T>> {
    static std::string Get() { return "System.Nullable`1<" + TypeName<T>::Get() + ">"; }
};

/// Full name of T.
template <class T>
std::string FullNameOf() {
    return TypeName<T>::Get();
}

}  // namespace Corvane::Net
