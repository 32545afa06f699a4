#pragma once
// The code a network behaviour class gets for its synchronised variables, as macros. A class
// names itself once with CORVANE_NETWORK_BEHAVIOUR and then declares each sync var in one line;
// each declaration numbers itself (the first is dirty bit 0, then in declaration order) and
// joins the class's list, which SerializeSyncVars / DeserializeSyncVars go through:
//
//     class Player : public Corvane::Net::NetworkBehaviour {
//     public:  // the macros go in a public section: they declare the class's network API
//         CORVANE_NETWORK_BEHAVIOUR(Player, "Game.Player")
//         CORVANE_SYNC_VAR(std::int32_t, score, 0)                // field `score`, default 0
//         CORVANE_SYNC_VAR_HOOK(float, speed, OnSpeed, 1.0f)      // with the hook OnSpeed(old, new)
//     private:
//         int kept = 0;                                           // stays private
//     };
//
// `Networkscore()` reads the field; `Networkscore(value)` assigns through the setter, which marks
// the bit dirty when the value changes (and runs the hook on a host). Plain values travel with
// the value codecs: the full state writes every sync var in order; an update writes the dirty
// mask as 8 bytes, then the sync vars whose bits are set. A received value is stored and, when
// it differs, its hook is told.
//
// The macros change no access: they must sit in a public section, and one in a private or
// protected section fails to compile with a sentence that says so. So do a sync var whose type
// has no value codec (a ValueCodec specialization), a 65th sync var (the dirty mask has 64
// bits), and a sync var declared in a class deriving from one that already has sync vars (a
// derived class without sync vars of its own syncs its base's).
//
// CORVANE_SYNC_VAR_OBJECT(name) (and _HOOK), CORVANE_SYNC_VAR_SCENE_OBJECT(name) and
// CORVANE_SYNC_VAR_BEHAVIOUR(Type, name) declare references: the field `name` and its stored id
// (`nameNetId`: the object id, or object id and index for a behaviour) side by side; the id is
// what travels and what equality and change detection go by, and a client resolves it among the
// objects it has spawned (none when absent). An object not spawned yet is stored as none, with
// a warning.
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/ObjectCodecs.h>
#include <corvane/net/wire/ValueCodec.h>

namespace Corvane::Net::SyncVarDetail {

/// The dirty bit of sync var `index` (none past the mask, so that a 65th declaration reports
/// only its own error).
constexpr std::uint64_t Bit(int index) { return index < MAX_SYNC_VARS ? std::uint64_t{1} << index : 0; }

/// Whether sync var `Index` of C is reachable from outside C, i.e. declared in a public section.
/// Asked through a class template, whose access is checked here: the same test written inside
/// C would see C's private members too.
template <class C, int Index>
struct Placed {
    static constexpr bool isPublic = requires { C::CorvaneSyncField(Slot<Index>{}); };
};
template <class C>
struct BehaviourPlaced {
    static constexpr bool isPublic = requires { C::FullName; };
};

/// Whether the count a class's lookup found is its own (or the start of the chain in
/// NetworkBehaviour) rather than a base class's.
template <class C, class Found>
constexpr bool OwnsCount = Found::value == 0 || std::is_same_v<typename Found::Class, C>;

/// A plain sync var: the field, and the hook told of received changes when it has one (a static
/// function of the class, so that the hook may be declared after the sync var).
template <class C, class T, bool HasHook>
struct Field {
    static constexpr bool hasHook = HasHook;
    T C::*member;
    void (*hook)(C& self, const T& old, const T& now);
};

/// A reference: the referenced thing and its stored id (what travels).
template <class C, class T, class Id, bool HasHook>
struct ReferenceField {
    static constexpr bool hasHook = HasHook;
    T C::*member;
    Id C::*id;
    void (*hook)(C& self, T old, T now);
};

template <class F>
concept IsReferenceField = requires(F field) {
    field.id;
};

/// Runs `each(field, bit)` for the class's `Count` sync vars in bit order; `fieldOf(Slot<k>)` is
/// a lambda of the class (so it reaches what the class can), and the bits are constants.
template <int Count, class FieldOf, class Each>
void ForEachField(FieldOf fieldOf, Each&& each) {
    [&]<int... Index>(std::integer_sequence<int, Index...>) { (each(fieldOf(Slot<Index>{}), Bit(Index)), ...); }
    (std::make_integer_sequence<int, (Count < MAX_SYNC_VARS ? Count : MAX_SYNC_VARS)>{});
}

/// The fields of a class's `Count` sync vars in bit order, as a tuple.
template <int Count, class FieldOf>
auto ListOf(FieldOf fieldOf) {
    return [&]<int... Index>(std::integer_sequence<int, Index...>) {
        return std::make_tuple(fieldOf(Slot<Index>{})...);
    }
    (std::make_integer_sequence<int, (Count < MAX_SYNC_VARS ? Count : MAX_SYNC_VARS)>{});
}

template <int Count, class C, class FieldOf>
void Serialize(C& self, NetworkWriter& writer, bool start, FieldOf fieldOf) {
    // A class without sync vars writes nothing at all, not even the mask.
    if constexpr (Count > 0) {
        const auto list = ListOf<Count>(fieldOf);
        if (!start) writer.WriteULong(self.syncVarDirty);
        std::size_t index = 0;
        std::apply(
            [&](const auto&... field) {
                (
                    [&] {
                        if (start || (self.syncVarDirty & (std::uint64_t{1} << index))) {
                            if constexpr (IsReferenceField<std::decay_t<decltype(field)>>) {
                                NetworkBehaviour::WriteStoredId(writer, self.*(field.id));
                            } else {
                                writer.Write(self.*(field.member));
                            }
                        }
                        ++index;
                    }(),
                    ...);
            },
            list);
    }
}

template <int Count, class C, class FieldOf>
void Deserialize(C& self, NetworkReader& reader, bool start, FieldOf fieldOf) {
    if constexpr (Count > 0) {
        const std::uint64_t mask = start ? ~std::uint64_t{0} : reader.ReadULong();
        ForEachField<Count>(fieldOf, [&](const auto& field, std::uint64_t bit) {
            if (!(mask & bit)) return;
            using F = std::decay_t<decltype(field)>;
            using T = std::decay_t<decltype(self.*(field.member))>;
            if constexpr (IsReferenceField<F>) {
                if constexpr (!F::hasHook) {
                    self.SyncVarGetterReference(self.*(field.member), nullptr, reader, self.*(field.id));
                } else {
                    self.SyncVarGetterReference(
                        self.*(field.member), [&](T old, T now) { field.hook(self, old, now); }, reader,
                        self.*(field.id));
                }
            } else {
                T value = reader.Read<T>();
                if constexpr (!F::hasHook) {
                    self.SyncVarGetterGeneral(self.*(field.member), nullptr, std::move(value));
                } else {
                    self.SyncVarGetterGeneral(
                        self.*(field.member), [&](const T& old, const T& now) { field.hook(self, old, now); },
                        std::move(value));
                }
            }
        });
    }
}

}  // namespace Corvane::Net::SyncVarDetail

/// Names the class: `fullName` is its namespace-qualified name, used in its RPCs' method keys.
/// Produces the class's SerializeSyncVars / DeserializeSyncVars over the sync vars it declares
/// (or inherits). Goes first in a public section, before the class's sync vars and RPCs.
#define CORVANE_NETWORK_BEHAVIOUR(Class, fullName)                                                            \
    using CorvaneSelf = Class;                                                                                \
    static constexpr const char* FullName = fullName;                                                         \
    void CorvaneProcessor() {}                                                                                \
    /* the count seen here, where the class is complete: its own sync vars, or when it has none its base's */ \
    void SerializeSyncVars(::Corvane::Net::NetworkWriter& writer, bool start) override {                      \
        static_assert(::Corvane::Net::SyncVarDetail::BehaviourPlaced<Class>::isPublic,                        \
                      "CORVANE_NETWORK_BEHAVIOUR must sit in a public section of its class.");                \
        ::Corvane::Net::SyncVarDetail::Serialize<CORVANE_SYNC_VAR_COUNT_>(                                    \
            *this, writer, start, [](auto corvaneSlot) { return CorvaneSyncField(corvaneSlot); });            \
    }                                                                                                         \
    void DeserializeSyncVars(::Corvane::Net::NetworkReader& reader, bool start) override {                    \
        ::Corvane::Net::SyncVarDetail::Deserialize<CORVANE_SYNC_VAR_COUNT_>(                                  \
            *this, reader, start, [](auto corvaneSlot) { return CorvaneSyncField(corvaneSlot); });            \
    }

/// The counting overload the lookup picks: the sync vars declared so far in the class (inside a
/// function body, all of them), and which class declared them.
#define CORVANE_SYNC_VAR_FOUND_ \
    decltype(CorvaneSyncVarCount(::Corvane::Net::SyncVarDetail::Rank<::Corvane::Net::SyncVarDetail::MAX_SYNC_VARS>{}))
#define CORVANE_SYNC_VAR_COUNT_ CORVANE_SYNC_VAR_FOUND_::value

/// The numbering every sync var declaration starts with: its index is the count declared before
/// it in the class, and it raises the count by one (a static overload per count; the lookup
/// picks the highest). The checks read as one sentence each; past a failed one the numbering
/// goes on as sanely as it can, so that no second error follows.
#define CORVANE_SYNC_VAR_INDEX_(name)                                                                                 \
    static_assert(::Corvane::Net::SyncVarDetail::OwnsCount<CorvaneSelf, CORVANE_SYNC_VAR_FOUND_>,                     \
                  "A class deriving from a network behaviour that has sync vars cannot declare sync vars of its "     \
                  "own.");                                                                                            \
    static constexpr int CorvaneSyncIndex_##name =                                                                    \
        ::Corvane::Net::SyncVarDetail::OwnsCount<CorvaneSelf, CORVANE_SYNC_VAR_FOUND_> ? CORVANE_SYNC_VAR_COUNT_ : 0; \
    static_assert(CorvaneSyncIndex_##name < ::Corvane::Net::SyncVarDetail::MAX_SYNC_VARS,                               \
                  "A network behaviour has at most 64 sync vars, one per bit of its dirty mask.");                    \
    static ::Corvane::Net::SyncVarDetail::Count<CorvaneSyncIndex_##name + 1, CorvaneSelf> CorvaneSyncVarCount(        \
        ::Corvane::Net::SyncVarDetail::Rank<CorvaneSyncIndex_##name + 1>);

#define CORVANE_SYNC_VAR_PLACED_(name)                                                                   \
    static_assert(::Corvane::Net::SyncVarDetail::Placed<CorvaneSelf, CorvaneSyncIndex_##name>::isPublic, \
                  "A sync var must be declared in a public section of its class.");

#define CORVANE_SYNC_VAR_WITH(Type, name, hasHook, hookBody, hookCall, ...)                                  \
    CORVANE_SYNC_VAR_INDEX_(name)                                                                            \
    static_assert(::Corvane::Net::HasValueCodec<Type>,                                                       \
                  "A sync var's type needs a value codec (a ValueCodec specialization).");                   \
    Type name{__VA_ARGS__};                                                                                  \
    static void CorvaneSyncHook_##name([[maybe_unused]] CorvaneSelf& self, [[maybe_unused]] const Type& old, \
                                       [[maybe_unused]] const Type& now) {                                   \
        hookBody;                                                                                            \
    }                                                                                                        \
    static constexpr ::Corvane::Net::SyncVarDetail::Field<CorvaneSelf, Type, hasHook> CorvaneSyncField(      \
        ::Corvane::Net::SyncVarDetail::Slot<CorvaneSyncIndex_##name>) {                                      \
        return {&CorvaneSelf::name, &CorvaneSelf::CorvaneSyncHook_##name};                                   \
    }                                                                                                        \
    const Type& Network##name() const {                                                                      \
        CORVANE_SYNC_VAR_PLACED_(name)                                                                       \
        return name;                                                                                         \
    }                                                                                                        \
    void Network##name(const Type& value) {                                                                  \
        this->SyncVarSetterGeneral(value, name, ::Corvane::Net::SyncVarDetail::Bit(CorvaneSyncIndex_##name), \
                                   hookCall);                                                                \
    }

#define CORVANE_SYNC_VAR_REFERENCE_WITH(Type, IdType, name, hasHook, hookBody, hookCall)                       \
    CORVANE_SYNC_VAR_INDEX_(name)                                                                              \
    Type name = nullptr;                                                                                       \
    IdType name##NetId{}; /* the stored id */                                                                  \
    static void CorvaneSyncHook_##name([[maybe_unused]] CorvaneSelf& self, [[maybe_unused]] Type old,          \
                                       [[maybe_unused]] Type now) {                                            \
        hookBody;                                                                                              \
    }                                                                                                          \
    static constexpr ::Corvane::Net::SyncVarDetail::ReferenceField<CorvaneSelf, Type, IdType, hasHook>         \
    CorvaneSyncField(::Corvane::Net::SyncVarDetail::Slot<CorvaneSyncIndex_##name>) {                           \
        return {&CorvaneSelf::name, &CorvaneSelf::name##NetId, &CorvaneSelf::CorvaneSyncHook_##name};          \
    }                                                                                                          \
    Type Network##name() const {                                                                               \
        CORVANE_SYNC_VAR_PLACED_(name)                                                                         \
        return name;                                                                                           \
    }                                                                                                          \
    void Network##name(Type value) {                                                                           \
        this->SyncVarSetterReference(value, name, ::Corvane::Net::SyncVarDetail::Bit(CorvaneSyncIndex_##name), \
                                     hookCall, name##NetId);                                                   \
    }

/// A reference to a network object (travels as its object id; a client resolves it among its
/// spawned objects, none when absent).
#define CORVANE_SYNC_VAR_OBJECT(name) \
    CORVANE_SYNC_VAR_REFERENCE_WITH(::Corvane::Net::NetworkObject*, std::uint32_t, name, false, , nullptr)
/// The same with a change hook taking (old object, new object).
#define CORVANE_SYNC_VAR_OBJECT_HOOK(name, Hook)                                        \
    CORVANE_SYNC_VAR_REFERENCE_WITH(                                                    \
        ::Corvane::Net::NetworkObject*, std::uint32_t, name, true, self.Hook(old, now), \
        [this](::Corvane::Net::NetworkObject* old, ::Corvane::Net::NetworkObject* now) { this->Hook(old, now); })
/// A reference to a scene object carrying a NetworkObject (travels as that object's id).
#define CORVANE_SYNC_VAR_SCENE_OBJECT(name) \
    CORVANE_SYNC_VAR_REFERENCE_WITH(::Engine::SceneObject*, std::uint32_t, name, false, , nullptr)
/// A reference to a network behaviour of type Type (travels as object id and index).
#define CORVANE_SYNC_VAR_BEHAVIOUR(Type, name) \
    CORVANE_SYNC_VAR_REFERENCE_WITH(Type*, ::Corvane::Net::NetworkValue, name, false, , nullptr)

/// A plain-value sync var with an optional default value.
#define CORVANE_SYNC_VAR(Type, name, ...) CORVANE_SYNC_VAR_WITH(Type, name, false, , nullptr, __VA_ARGS__)
/// The same with a change hook: a member function taking (old value, new value).
#define CORVANE_SYNC_VAR_HOOK(Type, name, Hook, ...)                                                               \
    CORVANE_SYNC_VAR_WITH(                                                                                         \
        Type, name, true, self.Hook(old, now), [this](const Type& old, const Type& now) { this->Hook(old, now); }, \
        __VA_ARGS__)

/// The list this macro once gave is now built by the declarations themselves.
#define CORVANE_SYNC_VARS(...) \
    static_assert(false, "CORVANE_SYNC_VARS is gone: each CORVANE_SYNC_VAR now registers itself; delete this line.");
