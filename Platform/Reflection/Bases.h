#pragma once
// Base links: how the registry knows that a type derives from another one (a registered base,
// or an interface such as the framework's component and entity contracts) and how it converts a
// pointer to it. Each link is a static_cast compiled where both types are known, so a pointer
// to an object of one registered type converts correctly to any declared base, multiple and
// virtual inheritance included.
//
// A class declares its interfaces once, for itself and everything derived from it:
//
//     class ComponentBase : public Engine::DataObject, public IComponent {
//     public:
//         using ReflectedBases = Engine::Bases<Engine::DataObject, Engine::Object, IComponent>;
//     };
//
// An interface may name itself, so that every class implementing it is known to (unless that
// class declares a list of its own):
//
//     class IComponent {
//     public:
//         using ReflectedBases = Engine::Bases<IComponent>;
//     };
//
// A class that declares its own list hides the inherited one, so it lists its direct bases;
// their own lists are followed from there (a class inheriting two lists must declare its own).
// The bases named in ENGINE_TYPE are links too.
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace Engine {

template <class... B>
struct Bases {};

struct BaseLink {
    std::type_index type;
    /// A pointer to the deriving type (as void*) converted to `type` (as void*); null stays null.
    void* (*cast)(void*);
};

namespace Detail {

template <class Self, class... B>
void AddBaseLinks(std::vector<BaseLink>& links, Bases<B...>);

/// The bases T declares through ReflectedBases (own or inherited), as links from Self.
template <class Self, class T>
void AddDeclaredBaseLinks(std::vector<BaseLink>& links) {
    if constexpr (requires { typename T::ReflectedBases; }) AddBaseLinks<Self>(links, typename T::ReflectedBases{});
}

/// A link from Self to B, then to everything B declares. A base already linked is skipped.
template <class Self, class B>
void AddBaseLink(std::vector<BaseLink>& links) {
    static_assert(std::is_base_of_v<B, Self>, "a declared base must be a base class");
    // Skipped: an interface naming itself, seen from itself; an ambiguous or non-public base (two
    // IEntity subobjects, say), which cannot be converted to.
    if constexpr (!std::is_same_v<B, Self> && std::is_convertible_v<Self*, B*>) {
        const std::type_index type(typeid(B));
        for (const BaseLink& link : links)
            if (link.type == type) return;
        links.push_back(BaseLink{type, [](void* p) -> void* { return static_cast<B*>(static_cast<Self*>(p)); }});
        AddDeclaredBaseLinks<Self, B>(links);
    }
}

template <class Self, class... B>
void AddBaseLinks(std::vector<BaseLink>& links, Bases<B...>) {
    (AddBaseLink<Self, B>(links), ...);
}

/// Every base of Self known at compile time: `Explicit` (in order), then the declared ones.
template <class Self, class... Explicit>
std::vector<BaseLink> BaseLinksOf() {
    std::vector<BaseLink> links;
    (AddBaseLink<Self, Explicit>(links), ...);
    AddDeclaredBaseLinks<Self, Self>(links);
    return links;
}

/// Converts `ptr` (an object seen as `self`, with the links `links`) to `target`, following
/// the links of registered bases as well. Sets `found` when `target` is reachable; `ptr` may be
/// null to ask only that. Defined in Type.cpp.
void* ConvertAlongBases(std::type_index self, const std::vector<BaseLink>& links, void* ptr, std::type_index target,
                        bool& found);

}  // namespace Detail
}  // namespace Engine
