#pragma once
// DataObject: an engine data object, a plain object the engine stores as an asset (settings,
// manager state) rather than on a scene object. Data objects are owned by the platform's store:
// create them with DataObject::Create<T>() and keep Handle<T> or the pointer for as long as the
// store keeps them (until Destroy or Application::Reset).
#include <memory>
#include <string>
#include <utility>

#include <corvane/platform/Object.h>

namespace Engine {

class DataObject : public Object {
public:
    template <class T, class... A>
    static T* Create(A&&... args) {
        auto object = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = object.get();
        Store(std::move(object));
        return raw;
    }

    /// Hands a data object made elsewhere (for example by the reflection registry) to the store.
    template <class T>
    static T* Adopt(std::unique_ptr<T> object) {
        T* raw = object.get();
        if (raw) Store(std::move(object));
        return raw;
    }

    /// Frees every data object (Application::Reset).
    static void Clear();

protected:
    void OnDestroyRequested() override;

private:
    static void Store(std::unique_ptr<DataObject> object);
};

}  // namespace Engine
