#pragma once
// MethodInfo: one named member function of a reflected type, callable with boxed arguments.
// Used to send a message by name to behaviours and to wire buttons and toggles.
#include <any>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <corvane/platform/Reflection/ObjectRef.h>

namespace Engine {

class MethodInfo {
public:
    const std::string& Name() const { return name; }
    const Type* DeclaringType() const { return declaringType; }
    std::size_t ParameterCount() const { return parameters.size(); }
    const std::vector<std::type_index>& ParameterTypes() const { return parameters; }

    /// Calls the method on `obj`. False (and no call) when `obj` is not of the declaring type
    /// or the arguments do not match the parameters in number and type. A non-void result is
    /// stored in `result` when given.
    bool Invoke(ObjectRef obj, std::span<const std::any> args = {}, std::any* result = nullptr) const;

    template <class C, class R, class... A>
    static std::unique_ptr<MethodInfo> Make(std::string name, R (C::*method)(A...), const Type* declaring) {
        std::unique_ptr<MethodInfo> info(new MethodInfo(std::move(name), declaring));
        info->parameters = {std::type_index(typeid(std::decay_t<A>))...};
        info->call = [method](void* self, std::span<const std::any> args) -> std::any {
            return Call<C, R, A...>(static_cast<C*>(self), method, args, std::index_sequence_for<A...>{});
        };
        return info;
    }

private:
    MethodInfo(std::string name, const Type* declaring) : name(std::move(name)), declaringType(declaring) {}

    template <class C, class R, class... A, std::size_t... I>
    static std::any Call(C* self, R (C::*method)(A...), std::span<const std::any> args, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            (self->*method)(std::any_cast<const std::decay_t<A>&>(args[I])...);
            return {};
        } else {
            return std::any((self->*method)(std::any_cast<const std::decay_t<A>&>(args[I])...));
        }
    }

    std::string name;
    const Type* declaringType;
    std::vector<std::type_index> parameters;
    std::function<std::any(void*, std::span<const std::any>)> call;
};

}  // namespace Engine
