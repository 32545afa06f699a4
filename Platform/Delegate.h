#pragma once
// Delegate: a comparable callable. Callback lists need "remove the most recently added equal
// entry", so every delegate carries an identity besides the code it runs: a free function
// (the function), an object and member function (both), or a lambda with an explicit identity
// (a pointer and an optional tag chosen by the caller). A lambda bound without an identity gets a
// fresh one, so only copies of that delegate compare equal to it. A delegate bound to a member
// of an Engine::Object, or of a plain object that carries a LifeToken, keeps that object's
// liveness record and does nothing once the object is destroyed, so a forgotten subscription
// never calls into freed memory. A delegate to a member of any other plain object holds a raw
// pointer: its owner must remove it before the object dies.
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <utility>

#include <corvane/platform/Object.h>

namespace Engine {

class Object;

template <class... Args>
class Delegate {
public:
    Delegate() = default;

    /// A free function (or a lambda without captures); equal to every delegate of the same function.
    template <class F>
    requires(std::is_convertible_v<F, void (*)(Args...)> && !std::is_same_v<std::remove_cvref_t<F>, Delegate>)
        Delegate(F&& source) {
        void (*function)(Args...) = source;
        call = [function](Args... args) { function(std::forward<Args>(args)...); };
        SetKey(nullptr, typeid(function), &function, sizeof(function));
    }

    /// An object and one of its member functions; equal to every delegate of the same pair.
    template <class C, class M>
    requires std::is_member_function_pointer_v<M> Delegate(C* object, M method) {
        call = [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); };
        static_assert(sizeof(M) <= sizeof(Key::bytes));
        SetKey(object, typeid(M), &method, sizeof(method));
        life = LifeOfTarget(object);
    }

    /// A lambda (or any callable) with an identity chosen by the caller: equal to every delegate
    /// with the same identity pointer and tag.
    template <class F>
    requires std::is_invocable_v<F&, Args...> Delegate(const void* identity, F&& function, std::size_t tag = 0)
        : call(std::forward<F>(function)) {
        SetKey(identity, typeid(IdentityTag), &tag, sizeof(tag));
    }

    /// The same with an engine object (or a plain object carrying a LifeToken) as the identity:
    /// the delegate also does nothing once the object is destroyed.
    template <class C, class F>
    requires((std::is_convertible_v<C*, const Object*> ||
              std::is_convertible_v<C*, const LifeToken*>)&&std::is_invocable_v<F&, Args...>)
        Delegate(C* object, F&& function, std::size_t tag = 0)
        : call(std::forward<F>(function)) {
        SetKey(static_cast<const void*>(object), typeid(IdentityTag), &tag, sizeof(tag));
        life = LifeOfTarget(object);
    }

    /// A lambda with a fresh identity: only copies of this delegate are equal to it.
    template <class F>
    requires(std::is_invocable_v<F&, Args...> && !std::is_convertible_v<F, void (*)(Args...)> &&
             !std::is_same_v<std::remove_cvref_t<F>, Delegate>) Delegate(F&& function)
        : call(std::forward<F>(function)) {
        auto token = std::make_shared<char>();
        SetKey(token.get(), typeid(FreshTag), nullptr, 0);
        fresh = std::move(token);
    }

    /// The same as the engine-object identity constructor, spelled out.
    template <class C, class F>
    requires((std::is_convertible_v<C*, const Object*> ||
              std::is_convertible_v<C*, const LifeToken*>)&&std::is_invocable_v<F&, Args...>) static Delegate
        Bind(C* object, F&& function, std::size_t tag = 0) {
        return Delegate(object, std::forward<F>(function), tag);
    }

    /// Runs the callable. A delegate bound to a destroyed object does nothing.
    void operator()(Args... args) const {
        if (life && life->destroyed) return;
        if (call) call(std::forward<Args>(args)...);
    }

    explicit operator bool() const { return static_cast<bool>(call); }
    /// Whether this delegate is bound to an Engine::Object that has been destroyed.
    [[nodiscard]] bool IsTargetDestroyed() const { return life && life->destroyed; }
    /// The identity's object (or identity pointer); null for free functions.
    [[nodiscard]] const void* target() const { return key.target; }

    friend bool operator==(const Delegate& a, const Delegate& b) { return a.key == b.key; }

private:
    struct IdentityTag {};
    struct FreshTag {};
    struct Key {
        const void* target = nullptr;
        std::type_index type = typeid(void);
        std::array<unsigned char, 2 * sizeof(void*)> bytes{};
        friend bool operator==(const Key&, const Key&) = default;
    };

    /// The liveness record of an engine object or of a plain object with a LifeToken (also
    /// behind an interface pointer); null for anything else.
    template <class C>
    static std::shared_ptr<ObjectLife> LifeOfTarget(C* object) {
        if (!object) return nullptr;
        if constexpr (std::is_base_of_v<Object, C>) {
            return LifeOf(object);
        } else if constexpr (std::is_base_of_v<LifeToken, C>) {
            return static_cast<const LifeToken*>(object)->tokenRecord();
        } else if constexpr (std::is_polymorphic_v<C>) {
            // An interface (an event listener, say) implemented by an engine object or a token carrier.
            if (auto* engineObject = dynamic_cast<const Object*>(object)) return LifeOf(engineObject);
            if (auto* token = dynamic_cast<const LifeToken*>(object)) return token->tokenRecord();
            return nullptr;
        } else {
            return nullptr;
        }
    }

    void SetKey(const void* target, std::type_index type, const void* bytes, std::size_t size) {
        key.target = target;
        key.type = type;
        if (size) std::memcpy(key.bytes.data(), bytes, size);
    }

    std::function<void(Args...)> call;
    Key key;
    std::shared_ptr<ObjectLife> life;
    std::shared_ptr<char> fresh;
};

}  // namespace Engine
