#pragma once
// CreatingEntity: the entity whose component the entity manager is creating at this moment
// (what Component<T>::owner reads during the component's own creation step). Main thread only.

namespace Corvane::Interface {
class IEntity;
}

namespace Corvane {

class CreatingEntity {
public:
    static Interface::IEntity* Current() { return current; }

    /// Sets the entity for one creation and restores the previous one afterwards (creations nest
    /// when a component asks for another component while it is being created).
    class Scope {
    public:
        explicit Scope(Interface::IEntity* entity) : previous(current) { current = entity; }
        ~Scope() { current = previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Interface::IEntity* previous;
    };

private:
    static inline Interface::IEntity* current = nullptr;
};

}  // namespace Corvane
