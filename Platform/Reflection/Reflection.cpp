/*
 * Keeps one process-wide registry behind a mutex and answers lookups by run-time type, dotted name
 * and assembly. Register builds a Type, lets T::Reflect fill it and passes it to Add, which files
 * it under its assembly, creating that on first use. Nothing here removes a record, so the plain
 * pointers handed out last as long as the registry. The JSON functions walk a type's fields and
 * leave each value to its FieldInfo.
 */
#include <corvane/platform/Reflection/Reflection.h>

#include <deque>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include <corvane/platform/Application.h>

namespace Engine {

namespace {

struct Registry {
    std::recursive_mutex mutex;  // Register runs T::Reflect, which may look types up
    std::deque<std::unique_ptr<Assembly>> assemblies;
    std::deque<std::unique_ptr<Type>> types;
    std::unordered_map<std::type_index, const Type*> byIndex;
};

// Created at first use (during static initialisation of whichever module registers first).
Registry& State() { return detail::ProcessState<Registry>(detail::ProcessSlot::Reflection); }

}  // namespace

// Lets the Ref template in ObjectRef.h reach the registry without including Reflection.h.
const Type* FindRegisteredType(std::type_index index) { return Reflection::FindType(index); }

const Type* Assembly::GetType(std::string_view fullName) const {
    for (const Type* type : types)
        if (type->FullName() == fullName) return type;
    return nullptr;
}

const Assembly* Reflection::GetAssembly(std::string_view name) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    for (const auto& assembly : state.assemblies)
        if (assembly->GetName() == name) return assembly.get();
    return nullptr;
}

std::vector<const Assembly*> Reflection::GetAssemblies() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    std::vector<const Assembly*> result;
    for (const auto& assembly : state.assemblies) result.push_back(assembly.get());
    return result;
}

const Type* Reflection::FindType(std::type_index index) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    auto it = state.byIndex.find(index);
    return it == state.byIndex.end() ? nullptr : it->second;
}

const Type* Reflection::FindType(std::string_view fullName) {
    for (const Assembly* assembly : GetAssemblies())
        if (const Type* type = assembly->GetType(fullName)) return type;
    return nullptr;
}

const Type& Reflection::Add(std::string_view assemblyName, std::unique_ptr<Type> type) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // On a repeated registration the new record, with the fields and methods just built for it, is
    // destroyed on return.
    if (auto it = state.byIndex.find(type->Index()); it != state.byIndex.end()) return *it->second;
    Assembly* assembly = nullptr;
    for (const auto& a : state.assemblies)
        if (a->GetName() == assemblyName) assembly = a.get();
    if (!assembly) {
        state.assemblies.push_back(std::make_unique<Assembly>(std::string(assemblyName)));
        assembly = state.assemblies.back().get();
    }
    type->assembly = assembly;
    // Taken before the move, which leaves type null. The types deque owns the record; byIndex and
    // the assembly only point to it.
    const Type* added = type.get();
    state.types.push_back(std::move(type));
    state.byIndex.emplace(added->Index(), added);
    assembly->types.push_back(added);
    return *added;
}

std::string Reflection::DottedName(std::string_view cppName) {
    std::string result;
    for (std::size_t i = 0; i < cppName.size(); ++i) {
        const char c = cppName[i];
        if (c == ' ' || c == '\t') continue;
        if (c == ':' && i + 1 < cppName.size() && cppName[i + 1] == ':') {
            // A leading "::" finds the result empty and adds no dot, so "::Game::Panel" becomes
            // "Game.Panel". A single colon is copied as it is.
            if (!result.empty()) result += '.';
            ++i;
            continue;
        }
        result += c;
    }
    return result;
}

nlohmann::json Reflection::ToJson(ObjectRef obj) {
    if (!obj) throw std::invalid_argument("object is not of a registered type");
    // Starting from an object gives {} rather than null for a type without serialisable fields;
    // FromJson would reject null.
    nlohmann::json json = nlohmann::json::object();
    // GetFields lists own fields first, so when an inherited field shares a name, the own value is
    // the one written.
    for (const FieldInfo* field : obj.type->GetFields())
        if (field->IsSerializable() && !json.contains(field->Name())) json[field->Name()] = field->ToJson(obj);
    return json;
}

void Reflection::FromJson(ObjectRef obj, const nlohmann::json& json) {
    if (!obj) throw std::invalid_argument("object is not of a registered type");
    if (!json.is_object()) throw std::invalid_argument("JSON form of an object must be a JSON object");
    for (const FieldInfo* field : obj.type->GetFields()) {
        if (!field->IsSerializable()) continue;
        // Keys that match no serialisable field are ignored.
        if (auto it = json.find(field->Name()); it != json.end()) field->FromJson(obj, *it);
    }
}

}  // namespace Engine
