// DebugManager's Scene tab: the object list, the component list, adding and removing components
// and the inspector of the selected component.
#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponents.h>
#include <corvane/debugger/DebugManager.h>
#include <corvane/debugger/DebugSetting.h>
#include <corvane/platform/Demangle.h>
#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneGraph.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane {

using Engine::Gui;

namespace {

const Engine::Color White{1, 1, 1, 1};
const Engine::Color Grey{0.5f, 0.5f, 0.5f, 1.0f};
const Engine::Color Cyan{0, 1, 1, 1};

/// The type name shown for a component: its reflected short name, else its C++ name without
/// namespaces.
std::string ComponentTypeName(const Engine::Component& component) {
    // typeid on a reference to a polymorphic object gives its dynamic type, so a derived component
    // is looked up as itself and not as Engine::Component.
    if (const Engine::Type* type = Engine::Reflection::FindType(std::type_index(typeid(component))))
        return type->Name();
    std::string name = Engine::Demangle(typeid(component).name());
    // For "Corvane::Player" the last "::" is at 7, and the text from 9 on is "Player". A name
    // without a namespace is returned whole.
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string LayerName(int layer) { return layer == 0 ? "Default" : "Layer " + std::to_string(layer); }

}  // namespace

void DebugManager::RegisterInspectors() {
    // Has to come first: the inspectors are looked up in the assembly this call registers them
    // under.
    RegisterDebugComponents();
    types.clear();
    const Engine::Assembly* assembly = Engine::Reflection::GetAssembly(DebugInspectorAssembly);
    for (const Engine::Type* type : Engine::Reflection::GetTypes<IDebugComponent>(assembly)) {
        // An abstract inspector could not be created when a component is selected, so it must not
        // enter the map.
        if (type->IsAbstract()) continue;
        for (const auto& mark : type->GetCustomAttributes()) {
            const auto* debug = dynamic_cast<const DebugAttribute*>(mark.get());
            if (!debug) continue;
            // emplace does not overwrite, so the first inspector found for a component type stays
            // and a later one is reported and ignored. An inspector with several DebugAttribute
            // marks serves several types.
            if (!types.emplace(debug->type, type).second)
                Engine::Log::Error("DebugManager: two inspectors serve " + Engine::Demangle(debug->type.name()));
        }
    }
}

// Stores handles, not pointers, since objects may be destroyed while the list is shown. The old
// index means nothing in the new list and is dropped; callers go on to RefreshComponents so that
// the component side follows.
void DebugManager::RefreshTransforms() {
    transformList.clear();
    for (Engine::Transform* t : Engine::SceneGraph::FindAllOfType<Engine::Transform>()) transformList.emplace_back(t);
    transformIndex = -1;
}

// Leaves the list empty when no object is selected or the selected one is gone. The component
// index and the inspector belong to the previous list, so both are always dropped, and the type
// picker is closed.
void DebugManager::RefreshComponents() {
    componentList.clear();
    if (transformIndex >= 0 && transformIndex < static_cast<int>(transformList.size()))
        if (Engine::Transform* t = transformList[static_cast<std::size_t>(transformIndex)].get())
            for (Engine::Component* c : t->sceneObject()->GetAllComponents()) componentList.emplace_back(c);
    isAddComponent = false;
    componentIndex = -1;
    debugComponent.reset();
}

void DebugManager::SceneWindow() {
    Gui::BeginHorizontal();
    Gui::Label("SceneObject [" + std::to_string(transformList.size()) + "]", DebugSetting::height(),
               Engine::GuiStyle::Button);
    if (Gui::Button("Refresh", {DebugSetting::box().width, 30.0f})) {
        RefreshTransforms();
        RefreshComponents();
        // The row must be closed before leaving early, to keep the begin and end calls paired. The
        // rebuilt lists are drawn from the next pass on.
        Gui::EndHorizontal();
        return;
    }
    Gui::EndHorizontal();

    Gui::BeginHorizontal();
    Gui::BeginVertical(true, DebugSetting::box());
    transformFilter = Gui::TextField(transformFilter, DebugSetting::heightLow());
    transformView = Gui::BeginScrollView(transformView);
    for (std::size_t i = 0; i < transformList.size(); ++i) {
        Engine::Transform* t = transformList[i].get();
        // Destroyed objects are skipped and not erased, which keeps the positions of the others,
        // and with them transformIndex, valid.
        if (!t) continue;
        Engine::SceneObject* go = t->sceneObject();
        // The match is case-sensitive, and an empty filter matches every name. Filtering affects
        // just this list: a selected object that is filtered out stays selected, and its
        // components remain in the other column.
        if (go->hideInHierarchy || go->name().find(transformFilter) == std::string::npos) continue;
        const bool active = go->activeInTree();
        Gui::SetColor(active ? Cyan : Grey);
        const bool selected = transformIndex == static_cast<int>(i);
        // Toggle returns the new state, so a difference means a tap. TapTransform changes the
        // selection and the component list but not transformList, so calling it inside this loop
        // is fine, and the check below already sees the new selection.
        if (Gui::Toggle(selected, " " + go->name()) != selected) TapTransform(static_cast<int>(i));
        if (transformIndex == static_cast<int>(i)) {
            Gui::SetColor(active ? White : Grey);
            Gui::BeginVertical(true);
            Gui::Label("Tag: " + go->tag);
            Gui::Label("Layer: " + LayerName(go->layer));
            Gui::EndVertical();
        }
    }
    Gui::SetColor(White);
    Gui::EndScrollView();
    Gui::EndVertical();

    Gui::BeginVertical(true, DebugSetting::box());
    ComponentColumn();
    Gui::EndVertical();
    Gui::EndHorizontal();
}

// Resolves the selected object anew in each pass through its handle. If it has been destroyed, the
// buttons disappear and the scroll view stays empty.
void DebugManager::ComponentColumn() {
    Engine::SceneObject* selectedObject = nullptr;
    if (transformIndex >= 0 && transformIndex < static_cast<int>(transformList.size()))
        if (Engine::Transform* t = transformList[static_cast<std::size_t>(transformIndex)].get())
            selectedObject = t->sceneObject();

    if (selectedObject) {
        Gui::BeginHorizontal();
        isAddComponent =
            Gui::Toggle(isAddComponent, "Add Component", DebugSetting::heightLow(), Engine::GuiStyle::Button);
        // The range is tested before the element is read. RemoveSelectedComponent indexes the list
        // without a check of its own, so this test is its precondition.
        const bool hasSelection = componentIndex >= 0 && componentIndex < static_cast<int>(componentList.size()) &&
                                  componentList[static_cast<std::size_t>(componentIndex)].IsAlive();
        if (hasSelection && Gui::Button("Remove Component", DebugSetting::button())) RemoveSelectedComponent();
        Gui::EndHorizontal();
    }

    inspectorView = Gui::BeginScrollView(inspectorView);
    if (selectedObject && isAddComponent) {
        Gui::BeginHorizontal();
        componentFilter = Gui::TextField(componentFilter, DebugSetting::heightLow());
        if (Gui::Button("Search", {80.0f, 25.0f})) Search();
        Gui::EndHorizontal();
        // typeList holds the result of the last Search, so it is empty before the first one and
        // does not follow the filter while it is being typed.
        for (const Engine::Type* type : typeList) {
            if (!Gui::Button(type->Name(), DebugSetting::heightLow())) continue;
            if (auto component = type->CreateInstance<Engine::Component>())
                selectedObject->AddComponent(std::move(component));
            isAddComponent = false;
            // Rebuilds the list so that it reflects the object after the addition. One tap adds at
            // most one component, hence the break.
            RefreshComponents();
            break;
        }
    } else if (selectedObject) {
        for (std::size_t i = 0; i < componentList.size(); ++i) {
            Engine::Component* component = componentList[i].get();
            if (!component) continue;
            Gui::SetColor(Cyan);
            const bool selected = componentIndex == static_cast<int>(i);
            if (Gui::Toggle(selected, " " + ComponentTypeName(*component)) != selected)
                TapComponent(static_cast<int>(i));
            if (componentIndex == static_cast<int>(i)) {
                Gui::SetColor(White);
                Gui::BeginVertical(true);
                // debugComponent is null when no inspector serves the component's type or none
                // could be created; the label then takes its place.
                if (debugComponent)
                    debugComponent->OnSceneWindow();
                else
                    Gui::Label("No Debug GUI!");
                Gui::SetContentColor(White);
                Gui::EndVertical();
            }
        }
    }
    Gui::SetColor(White);
    Gui::EndScrollView();
}

// Choosing the selected index again gives -1, and RefreshComponents then leaves an empty list:
// with 2 selected, tapping 2 deselects and tapping 3 moves on.
void DebugManager::TapTransform(int index) {
    transformIndex = transformIndex == index ? -1 : index;
    RefreshComponents();
}

void DebugManager::TapComponent(int index) {
    if (componentIndex == index) {
        componentIndex = -1;
        debugComponent.reset();
    } else if (index >= 0 && index < static_cast<int>(componentList.size())) {
        SelectComponent(index);
    }
}

void DebugManager::SelectComponent(int index) {
    componentIndex = index;
    // Dropped before the lookups, so that an early return cannot leave the previous component's
    // inspector showing under the new selection.
    debugComponent.reset();
    Engine::Component* component = componentList[static_cast<std::size_t>(index)].get();
    if (!component) return;
    // The exact type: a subclass of a served type has no inspector.
    auto it = types.find(std::type_index(typeid(*component)));
    if (it == types.end()) return;
    // Each selection gets a fresh inspector, so no state carries over from the one before. The
    // target is set here, before ComponentColumn first draws it.
    debugComponent = it->second->CreateInstance<IDebugComponent>();
    if (debugComponent) debugComponent->SetTarget(component);
}

void DebugManager::RemoveSelectedComponent() {
    Engine::Component* component = componentList[static_cast<std::size_t>(componentIndex)].get();
    if (!component) return;
    // Refuses the debugger itself and the Transform, through which the object list and the
    // component list reach their scene object.
    if (dynamic_cast<DebugManager*>(component) || dynamic_cast<Engine::Transform*>(component)) {
        Engine::Log::Warning("无法销毁组件: " + ComponentTypeName(*component));
        return;
    }
    Engine::Object::Destroy(component);
    RefreshComponents();
}

// Offers concrete component types whose short name contains the filter, case-sensitively, and
// whose full name starts with "Engine."; abstract types are left out because they cannot be
// instantiated. An empty filter lists all that pass the other tests.
void DebugManager::Search() {
    typeList.clear();
    for (const Engine::Assembly* assembly : Engine::Reflection::GetAssemblies())
        for (const Engine::Type* type : assembly->GetTypes()) {
            if (type->IsAbstract() || !type->IsAssignableTo<Engine::Component>()) continue;
            if (type->Name().find(componentFilter) == std::string::npos) continue;
            if (!type->FullName().starts_with("Engine.")) continue;
            typeList.push_back(type);
        }
}

}  // namespace Corvane
