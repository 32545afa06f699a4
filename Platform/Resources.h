#pragma once
// Resources: the application's built-in resources, found by path ("SettingManager",
// "Prefabs/Loading"). A program or a test fills the table before use; Load hands out the stored
// object, which stays owned by the table until removed or the platform is reset. Besides data
// objects the table holds text and byte resources. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <corvane/platform/DataObject.h>

namespace Engine {

class BuiltinResources {
public:
    /// Stores (or replaces) a data object under `path`; the table owns it.
    template <class T>
    static T* Add(std::string path, std::unique_ptr<T> object) {
        T* raw = object.get();
        AddObject(std::move(path), std::shared_ptr<void>(std::move(object)), typeid(T), raw);
        return raw;
    }
    /// The object stored under `path` if it is a T (or derives from it), else null.
    template <class T>
    static T* Load(std::string_view path) {
        auto* entry = Find(path);
        if (!entry || !entry->object) return nullptr;
        if (entry->type == typeid(T)) return static_cast<T*>(entry->object.get());
        if constexpr (std::is_polymorphic_v<T> && std::is_base_of_v<Object, T>) return dynamic_cast<T*>(entry->base);
        return nullptr;
    }

    static void AddText(std::string path, std::string text);
    static void AddBytes(std::string path, std::vector<std::uint8_t> bytes);
    static std::optional<std::string> LoadText(std::string_view path);
    static std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view path);

    static bool Contains(std::string_view path);
    static bool Remove(std::string_view path);
    static void Clear();

private:
    struct Entry {
        std::type_index type = typeid(void);
        std::shared_ptr<void> object;
        Object* base = nullptr;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    template <class T>
    static void AddObject(std::string path, std::shared_ptr<void> object, std::type_index type, T* raw) {
        Object* base = nullptr;
        if constexpr (std::is_base_of_v<Object, T>) base = raw;
        Put(std::move(path), Entry{type, std::move(object), base, std::nullopt});
    }
    static void Put(std::string path, Entry entry);
    static std::map<std::string, Entry, std::less<>>& Table();
    static const Entry* Find(std::string_view path);
};

}  // namespace Engine
