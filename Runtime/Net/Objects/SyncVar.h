#pragma once
// The code a network behaviour class gets for its synchronised variables, as macros. Each sync
// var is declared in one line; one more line lists them in order, which numbers their dirty bits
// (the first is bit 0) and produces SerializeSyncVars / DeserializeSyncVars:
//
//     CORVANE_SYNC_VAR(std::int32_t, score, 0)                    // field `score`, default 0
//     CORVANE_SYNC_VAR_HOOK(float, speed, OnSpeed, 1.0f)          // with the hook OnSpeed(old, new)
//     CORVANE_SYNC_VARS(score, speed)
//
// `Networkscore()` reads the field; `Networkscore(value)` assigns through the setter, which marks
// the bit dirty when the value changes (and runs the hook on a host). Plain values travel with
// the value codecs: the full state writes every sync var in order; an update writes the dirty
// mask as 8 bytes, then the sync vars whose bits are set. A received value is stored and, when
// it differs, its hook is told. The class must have named itself with CORVANE_NETWORK_BEHAVIOUR.
// A class deriving from one that already has sync vars cannot add its own with these macros.
//
// CORVANE_SYNC_VAR_OBJECT(name) (and _HOOK), CORVANE_SYNC_VAR_SCENE_OBJECT(name) and
// CORVANE_SYNC_VAR_BEHAVIOUR(Type, name) declare references: the field `name` and its stored id
// (`nameNetId`: the object id, or object id and index for a behaviour) side by side; the id is
// what travels and what equality and change detection go by, and a client resolves it among the
// objects it has spawned (none when absent). An object not spawned yet is stored as none, with
// a warning.
#include <cstdint>
#include <tuple>
#include <utility>

#include <corvane/net/objects/NetworkBehaviour.h>

namespace Corvane::Net::SyncVarDetail {

/// C, named through a template argument so that a use inside a member template is looked up
/// only when the class is complete.
template <class C, int>
struct Dependent {
    using Class = C;
};

template <class C, class T, class Hook>
struct Field {
    T C::*member;
    Hook hook;  // void (C::*)(T, T) or nullptr
};

template <class C, class T, class Hook>
constexpr Field<C, T, Hook> MakeField(T C::*member, Hook hook) {
    return {member, hook};
}

/// A reference: the referenced thing and its stored id (what travels).
template <class C, class T, class Id, class Hook>
struct ReferenceField {
    T C::*member;
    Id C::*id;
    Hook hook;  // void (C::*)(T, T) or nullptr
};

template <class C, class T, class Id, class Hook>
constexpr ReferenceField<C, T, Id, Hook> MakeReferenceField(T C::*member, Id C::*id, Hook hook) {
    return {member, id, hook};
}

template <class F>
concept IsReferenceField = requires(F field) {
    field.id;
};

/// Bit of `member` in the class's list.
template <class Member, class Tuple>
constexpr std::uint64_t BitOf(Member member, const Tuple& list) {
    std::uint64_t bit = 0;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    if constexpr (std::is_same_v<decltype(field.member), Member>)
                        if (field.member == member) bit = std::uint64_t{1} << index;
                    ++index;
                }(),
                ...);
        },
        list);
    return bit;
}

template <class C, class Tuple>
void Serialize(C& self, NetworkWriter& writer, bool start, const Tuple& list) {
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

template <class C, class Tuple>
void Deserialize(C& self, NetworkReader& reader, bool start, const Tuple& list) {
    const std::uint64_t mask = start ? ~std::uint64_t{0} : reader.ReadULong();
    std::size_t index = 0;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    using T = std::decay_t<decltype(self.*(field.member))>;
                    if constexpr (IsReferenceField<std::decay_t<decltype(field)>>) {
                        if (mask & (std::uint64_t{1} << index)) {
                            if constexpr (std::is_same_v<decltype(field.hook), std::nullptr_t>) {
                                self.SyncVarGetterReference(self.*(field.member), nullptr, reader, self.*(field.id));
                            } else {
                                self.SyncVarGetterReference(
                                    self.*(field.member), [&](T old, T now) { (self.*(field.hook))(old, now); }, reader,
                                    self.*(field.id));
                            }
                        }
                    } else if (mask & (std::uint64_t{1} << index)) {
                        T value = reader.Read<T>();
                        if constexpr (std::is_same_v<decltype(field.hook), std::nullptr_t>) {
                            self.SyncVarGetterGeneral(self.*(field.member), nullptr, std::move(value));
                        } else {
                            self.SyncVarGetterGeneral(
                                self.*(field.member),
                                [&](const T& old, const T& now) { (self.*(field.hook))(old, now); }, std::move(value));
                        }
                    }
                    ++index;
                }(),
                ...);
        },
        list);
}

}  // namespace Corvane::Net::SyncVarDetail

#define CORVANE_SYNC_VAR_WITH(Type, name, hookPointer, hookCall, ...)                                               \
public:                                                                                                             \
    Type name{__VA_ARGS__};                                                                                         \
    static constexpr auto CorvaneSyncField_##name() {                                                               \
        return ::Corvane::Net::SyncVarDetail::MakeField(&CorvaneSelf::name, hookPointer);                           \
    }                                                                                                               \
    const Type& Network##name() const { return name; }                                                              \
    /* a template: its body needs the list, which is complete only with the class */                                \
    template <int CorvaneUnused = 0>                                                                                \
    void Network##name(const Type& value) {                                                                         \
        this->SyncVarSetterGeneral(                                                                                 \
            value, name,                                                                                            \
            ::Corvane::Net::SyncVarDetail::BitOf(                                                                   \
                &CorvaneSelf::name,                                                                                 \
                ::Corvane::Net::SyncVarDetail::Dependent<CorvaneSelf, CorvaneUnused>::Class::CorvaneSyncVarList()), \
            hookCall);                                                                                              \
    }

#define CORVANE_SYNC_VAR_REFERENCE_WITH(Type, IdType, name, hookPointer, hookCall)                                  \
public:                                                                                                             \
    Type name = nullptr;                                                                                            \
    IdType name##NetId{}; /* the stored id */                                                                       \
    static constexpr auto CorvaneSyncField_##name() {                                                               \
        return ::Corvane::Net::SyncVarDetail::MakeReferenceField(&CorvaneSelf::name, &CorvaneSelf::name##NetId,     \
                                                                 hookPointer);                                      \
    }                                                                                                               \
    Type Network##name() const { return name; }                                                                     \
    template <int CorvaneUnused = 0>                                                                                \
    void Network##name(Type value) {                                                                                \
        this->SyncVarSetterReference(                                                                               \
            value, name,                                                                                            \
            ::Corvane::Net::SyncVarDetail::BitOf(                                                                   \
                &CorvaneSelf::name,                                                                                 \
                ::Corvane::Net::SyncVarDetail::Dependent<CorvaneSelf, CorvaneUnused>::Class::CorvaneSyncVarList()), \
            hookCall, name##NetId);                                                                                 \
    }

/// A reference to a network object (travels as its object id; a client resolves it among its
/// spawned objects, none when absent).
#define CORVANE_SYNC_VAR_OBJECT(name) \
    CORVANE_SYNC_VAR_REFERENCE_WITH(::Corvane::Net::NetworkObject*, std::uint32_t, name, nullptr, nullptr)
/// The same with a change hook taking (old object, new object).
#define CORVANE_SYNC_VAR_OBJECT_HOOK(name, Hook)                                 \
    CORVANE_SYNC_VAR_REFERENCE_WITH(                                             \
        ::Corvane::Net::NetworkObject*, std::uint32_t, name, &CorvaneSelf::Hook, \
        [this](::Corvane::Net::NetworkObject* old, ::Corvane::Net::NetworkObject* now) { this->Hook(old, now); })
/// A reference to a scene object carrying a NetworkObject (travels as that object's id).
#define CORVANE_SYNC_VAR_SCENE_OBJECT(name) \
    CORVANE_SYNC_VAR_REFERENCE_WITH(::Engine::SceneObject*, std::uint32_t, name, nullptr, nullptr)
/// A reference to a network behaviour of type Type (travels as object id and index).
#define CORVANE_SYNC_VAR_BEHAVIOUR(Type, name) \
    CORVANE_SYNC_VAR_REFERENCE_WITH(Type*, ::Corvane::Net::NetworkValue, name, nullptr, nullptr)

/// A plain-value sync var with an optional default value.
#define CORVANE_SYNC_VAR(Type, name, ...) CORVANE_SYNC_VAR_WITH(Type, name, nullptr, nullptr, __VA_ARGS__)
/// The same with a change hook: a member function taking (old value, new value).
#define CORVANE_SYNC_VAR_HOOK(Type, name, Hook, ...)                                                        \
    CORVANE_SYNC_VAR_WITH(                                                                                  \
        Type, name, &CorvaneSelf::Hook, [this](const Type& old, const Type& now) { this->Hook(old, now); }, \
        __VA_ARGS__)

#define CORVANE_SYNC_FIELD_(name) CorvaneSyncField_##name()
#define CORVANE_SYNC_EACH_1_(m, a) m(a)
#define CORVANE_SYNC_EACH_2_(m, a, ...) m(a), CORVANE_SYNC_EACH_1_(m, __VA_ARGS__)
#define CORVANE_SYNC_EACH_3_(m, a, ...) m(a), CORVANE_SYNC_EACH_2_(m, __VA_ARGS__)
#define CORVANE_SYNC_EACH_4_(m, a, ...) m(a), CORVANE_SYNC_EACH_3_(m, __VA_ARGS__)
#define CORVANE_SYNC_EACH_5_(m, a, ...) m(a), CORVANE_SYNC_EACH_4_(m, __VA_ARGS__)
#define CORVANE_SYNC_EACH_6_(m, a, ...) m(a), CORVANE_SYNC_EACH_5_(m, __VA_ARGS__)
#define CORVANE_SYNC_EACH_7_(m, a, ...) m(a), CORVANE_SYNC_EACH_6_(m, __VA_ARGS__)
#define CORVANE_SYNC_EACH_8_(m, a, ...) m(a), CORVANE_SYNC_EACH_7_(m, __VA_ARGS__)
#define CORVANE_SYNC_PICK_(_1, _2, _3, _4, _5, _6, _7, _8, name, ...) name
#define CORVANE_SYNC_EACH_(m, ...)                                                                             \
    CORVANE_SYNC_PICK_(__VA_ARGS__, CORVANE_SYNC_EACH_8_, CORVANE_SYNC_EACH_7_, CORVANE_SYNC_EACH_6_,          \
                       CORVANE_SYNC_EACH_5_, CORVANE_SYNC_EACH_4_, CORVANE_SYNC_EACH_3_, CORVANE_SYNC_EACH_2_, \
                       CORVANE_SYNC_EACH_1_)                                                                   \
    (m, __VA_ARGS__)

/// Lists the class's sync vars in order (up to 8): bit k is the k-th name.
#define CORVANE_SYNC_VARS(...)                                                                  \
public:                                                                                         \
    static constexpr auto CorvaneSyncVarList() {                                                \
        return std::make_tuple(CORVANE_SYNC_EACH_(CORVANE_SYNC_FIELD_, __VA_ARGS__));           \
    }                                                                                           \
    void SerializeSyncVars(::Corvane::Net::NetworkWriter& writer, bool start) override {        \
        ::Corvane::Net::SyncVarDetail::Serialize(*this, writer, start, CorvaneSyncVarList());   \
    }                                                                                           \
    void DeserializeSyncVars(::Corvane::Net::NetworkReader& reader, bool start) override {      \
        ::Corvane::Net::SyncVarDetail::Deserialize(*this, reader, start, CorvaneSyncVarList()); \
    }
