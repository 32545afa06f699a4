#pragma once
// The shared steps of GlobalSingleton<T> and SceneSingleton<T>: one instance of T per run (global)
// or per loaded scene set (scene), found or created on first access, with later duplicates
// destroyed. Per T: a static handle to the instance.
//
// Main thread only, and checked: finding or creating the instance walks and changes the scene
// graph, which only the main thread may touch, so a lock around the creation could not make it
// safe from other threads. A call from another thread writes an assertion to the log and returns
// null without touching anything.
#include <string>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/MainThread.h>
#include <corvane/platform/SceneGraph.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane {

namespace detail {
/// "Corvane.Core.Foo" for Corvane::Core::Foo (the type's full name as the framework writes it).
std::string TypeFullName(const std::type_info& type);
/// "Foo" for Corvane::Core::Foo<int> (the simple name).
std::string TypeSimpleName(const std::type_info& type);
}  // namespace detail

/// `Base` is the behaviour kind the singleton is (a network singleton is a network behaviour).
template <class T, bool Global, class Base = Engine::Behaviour>
class SingletonBase : public Base {
public:
    /// The instance, found among the active objects of the loaded scenes or created on a new
    /// scene object named after T. Null before the framework exists, once quitting started, and
    /// when called from a thread other than the main thread.
    static T* Instance() {
        if (!Engine::MainThread::IsMainThread()) {
            Engine::Log::Assertion(detail::TypeFullName(typeid(T)) +
                                   ".Instance called from a thread other than the main thread");
            return nullptr;
        }
        if (!GlobalManager::Instance()) return nullptr;
        if (auto* live = instance.get()) return live;
        T* found = Engine::SceneGraph::FindFirstOfType<T>();
        if (!found) found = Engine::SceneObject::Create(detail::TypeSimpleName(typeid(T)))->template AddComponent<T>();
        // Registering an unset instance stores it (and, for a global one, marks its object to
        // survive scene changes, also when its own creation step has not run yet).
        if (!found->IsDestroyed()) found->RegisterSingleton();
        return instance.get();
    }

protected:
    /// Registration when created; an override must call the base.
    void OnCreate() override { RegisterSingleton(); }
    /// Clears the instance when it is this component; an override must call the base.
    void OnDestroy() override {
        if (instance.identity() == Self()) instance.Reset();
    }

private:
    T* Self() { return static_cast<T*>(this); }
    const T* Self() const { return static_cast<const T*>(this); }

    void RegisterSingleton() {
        if (!instance.get()) {
            instance = Self();
            if constexpr (Global) this->sceneObject()->SurviveSceneChanges();
        } else if (instance.get() != Self()) {
            Engine::Log::Warning(detail::TypeFullName(typeid(T)) + "单例重复！");
            Engine::Object::Destroy(this);
        }
    }

    static inline Engine::Handle<T> instance;
};

}  // namespace Corvane
