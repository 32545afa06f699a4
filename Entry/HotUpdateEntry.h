#pragma once
// HotUpdateEntry: the loading screen of the boot scene and the driver of the boot. When created
// it injects its four UI fields and starts the resource update; it shows the update's progress
// (fill bar, percentage, the bundle being fetched); when the update ends (successfully or not) it
// tweens the bar to full, plays the fade "10001Fade", destroys its own object 0.5 s (game time)
// later and, side by side with that, loads the game code: the metadata-supplement step for the
// five shipped assemblies in order, then "HotUpdate/HotUpdate.dll" from its bytes; then the data
// tables, the network and game manager templates, and the scene "LoginScene".
//
// The game code is trusted only as shipped or verified: when its bundle comes from the
// persistent folder (a download), the bundle file must hash to the SHA-256 code of the
// "hotupdate" entry of the client's or the last downloaded asset-info file (every download was
// checked against that code when it was written); otherwise the load is refused and the boot
// stops. A bundle shipped in the streaming folder is trusted as part of the application.
//
// Lives on the loading screen's scene object, which owns it; the code-loading routines do not
// belong to it and run on after it is gone, using only the global manager's services.
#include <string>
#include <vector>

#include <corvane/framework/BaseKit/IEntity.h>
#include <corvane/platform/Animation/Animator.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/CallbackList.h>
#include <corvane/platform/Reflection/Bases.h>
#include <corvane/platform/Reflection/TypeBuilder.h>
#include <corvane/platform/Task.h>
#include <corvane/platform/UI/Image.h>
#include <corvane/platform/UI/Text.h>

namespace Entry {

class HotUpdateEntry : public Engine::Behaviour, public Corvane::Interface::IEntity {
public:
    using ReflectedBases =
        Engine::Bases<Engine::Behaviour, Engine::Component, Engine::Object, Corvane::Interface::IEntity>;

    /// Assemblies whose ahead-of-time metadata is supplemented, in this order.
    static const std::vector<std::string> assemblies;

    /// Each boot step as it starts ("HotUpdate/mscorlib.dll", ..., "LoginScene"), and the text of
    /// the error that stopped the boot: for programs that watch the boot (the platform still
    /// reports the error as unhandled).
    /// (Defined in the library, so that a program using them links it and gets the type
    /// registered.)
    static Engine::CallbackList<std::string> OnBootStep;
    static Engine::CallbackList<std::string> OnBootFailed;

    /// Names of the bundles whose progress was reported, first-seen order.
    std::vector<std::string> assetBundles;
    float maxProgress = 0.0f;
    float curProgress = 0.0f;

    Engine::Image* slider = nullptr;
    Engine::Text* percent = nullptr;
    Engine::Text* describe = nullptr;
    Engine::Animator* animator = nullptr;

    static void Reflect(Engine::TypeBuilder<HotUpdateEntry>& type);

    [[nodiscard]] Engine::Transform* transform() const override { return Behaviour::transform(); }
    [[nodiscard]] Engine::SceneObject* sceneObject() const override { return Behaviour::sceneObject(); }

    /// The platform's percentage text of a fill amount: "37.50%".
    static std::string FormatPercent(float fill);

    void OnLoadStart(int count);
    void OnLoadUpdate(std::string name, float value);
    void OnLoadComplete(bool success);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    static Engine::Task<void> LoadAssembly();
    static Engine::Task<void> LoadEntry();
};

}  // namespace Entry
