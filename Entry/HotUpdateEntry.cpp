/*
 * Drives the boot from the resource update to the login scene, in two stages. While the update
 * runs, RequestManager's callbacks move the loading bar; its completion starts a tween whose end
 * both schedules the screen's destruction and starts LoadAssembly, which hands over to LoadEntry.
 * These two are static coroutines that take no pointer to the screen, since it is destroyed while
 * they may still be running. An exception in either is reported through OnBootFailed and ends the
 * boot, so a later step never runs after a failed one.
 */
#include <corvane/entry/HotUpdateEntry.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <corvane/framework/BaseKit/Bundle.h>
#include <corvane/framework/BaseKit/Timer.h>
#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/DataManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/RequestManager.h>
#include <corvane/framework/CoreKit/SceneManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/framework/CoreKit/TimerManager.h>
#include <corvane/framework/Inject/Inject.h>
#include <corvane/platform/Bundle/TextAsset.h>
#include <corvane/platform/Code/CodeLoader.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Tween/Tween.h>
#include <corvane/platform/Worker.h>

namespace Entry {

const std::vector<std::string> HotUpdateEntry::assemblies = {"mscorlib.dll", "System.dll", "System.Core.dll",
                                                             "Corvane.Net.dll", "Corvane.dll"};

Engine::CallbackList<std::string> HotUpdateEntry::OnBootStep;
Engine::CallbackList<std::string> HotUpdateEntry::OnBootFailed;

namespace {

constexpr const char* CODE_ASSET = "HotUpdate/HotUpdate.dll";
constexpr const char* CODE_BUNDLE = "hotupdate";

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through intact.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The codes of `bundle` in the client's and the last downloaded asset-info files that are
// SHA-256 digests (an unreadable or malformed file contributes nothing).
std::vector<std::string> VerifiedCodes(const std::string& bundle) {
    std::vector<std::string> codes;
    for (const std::string& path :
         {Corvane::SettingManager::clientInfoPath(), Corvane::SettingManager::remoteInfoPath()}) {
        auto text = Engine::File::ReadAllText(path);
        if (!text) continue;
        try {
            for (const auto& entry : Corvane::Bundle::ParseInfo(*text))
                if (entry.name == bundle && entry.HasSha256Code()) codes.push_back(entry.code);
        } catch (const std::exception&) {
        }
    }
    return codes;
}

// Refuses downloaded code that does not match a verified content code (see the header).
Engine::Task<void> CheckCodeOrigin() {
    const std::string downloaded = Corvane::SettingManager::GetPersistentPath(CODE_BUNDLE);
    if (!Engine::File::Exists(downloaded)) co_return;  // shipped with the application
    // Reading and hashing a whole bundle is slow, so it is given to a worker; the path is captured
    // by value so that the job holds its own copy.
    auto hashing = Engine::Worker::Run([downloaded] {
        auto bytes = Engine::File::ReadAllBytes(downloaded);
        if (!bytes) throw std::runtime_error("cannot read " + downloaded);
        return Corvane::Bundle::ContentCode(*bytes);
    });
    const std::string code = co_await hashing;
    // One match in either asset-info file is enough. With no usable entry the list is empty and
    // the code below refuses the bundle.
    for (const auto& verified : VerifiedCodes(CODE_BUNDLE))
        if (verified == code) co_return;
    throw std::runtime_error("the downloaded game code (" + downloaded +
                             ") matches no SHA-256 code of a verified asset-info entry; it is not loaded");
}

// A service manager of the live global manager; throws once the global manager is gone.
template <class M>
M& Require(M* manager) {
    if (!manager) throw std::runtime_error("the global manager is gone");
    return *manager;
}

// Tells OnBootFailed listeners first, then throws, because nothing after the throw would run. The
// new exception keeps the text but not the original type.
[[noreturn]] void Rethrow(const std::exception_ptr& error) {
    const std::string text = Engine::Log::ExceptionText(error);
    HotUpdateEntry::OnBootFailed.Invoke(text);
    throw std::runtime_error(text);
}

}  // namespace

// Registers the four UI fields under the names by which reflection knows them; Inject in OnCreate
// fills them.
void HotUpdateEntry::Reflect(Engine::TypeBuilder<HotUpdateEntry>& type) {
    using Engine::InjectAttribute;
    type.Field("slider", &HotUpdateEntry::slider, InjectAttribute())
        .Field("percent", &HotUpdateEntry::percent, InjectAttribute())
        .Field("describe", &HotUpdateEntry::describe, InjectAttribute())
        .Field("animator", &HotUpdateEntry::animator, InjectAttribute());
}

std::string HotUpdateEntry::FormatPercent(float fill) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", static_cast<double>(fill) * 100.0);
    return text;
}

void HotUpdateEntry::OnCreate() {
    Corvane::Inject(this);
    try {
        auto* request = Corvane::GlobalManager::Request();
        // Without a request manager there is no update and so no completion callback to carry the
        // boot on; hence an error instead of a silent return.
        if (!request) throw std::runtime_error("the global manager is missing (no request manager)");
        (void)request->UpdateAssetBundles();  // runs on by itself
    } catch (...) {
        // Whatever was thrown leaves as a runtime_error carrying the log's text for it.
        throw std::runtime_error(Engine::Log::ExceptionText(std::current_exception()));
    }
}

void HotUpdateEntry::OnEnable() {
    auto* request = Corvane::GlobalManager::Request();
    if (!request) return;
    // OnDisable must remove exactly these object and method pairs; a callback added here needs its
    // counterpart there.
    request->OnLoadStart.Add({this, &HotUpdateEntry::OnLoadStart});
    request->OnLoadUpdate.Add({this, &HotUpdateEntry::OnLoadUpdate});
    request->OnLoadComplete.Add({this, &HotUpdateEntry::OnLoadComplete});
}

void HotUpdateEntry::OnDisable() {
    // At shutdown the global manager can be gone before this object, and then there is nothing
    // left to unsubscribe from.
    if (!Corvane::GlobalManager::Instance()) return;
    auto* request = Corvane::GlobalManager::Request();
    if (!request) return;
    request->OnLoadStart.Remove({this, &HotUpdateEntry::OnLoadStart});
    request->OnLoadUpdate.Remove({this, &HotUpdateEntry::OnLoadUpdate});
    request->OnLoadComplete.Remove({this, &HotUpdateEntry::OnLoadComplete});
}

// The number of bundles to expect, which becomes the divisor of the fill amount in OnLoadUpdate.
void HotUpdateEntry::OnLoadStart(int count) { maxProgress = static_cast<float>(count); }

void HotUpdateEntry::OnLoadUpdate(std::string name, float value) {
    // Progress arrives repeatedly for the same bundle, so a name is added and logged only once;
    // the list's size then tells how many bundles have begun.
    if (std::find(assetBundles.begin(), assetBundles.end(), name) == assetBundles.end()) {
        assetBundles.push_back(name);
        Engine::Log::Info("更新资源：" + name);
    }
    // Bundles before the current one count as 1 each. With four expected and the third half done
    // this is 2 + 0.5 = 2.5, so the bar fills to 0.625 and the text reads "62.50%".
    curProgress = static_cast<float>(assetBundles.size() - 1) + value;
    if (slider) {
        slider->SetFillAmount(curProgress / maxProgress);
        // Read back from the bar, so that the text agrees with what the bar shows.
        if (percent) percent->text = FormatPercent(slider->fillAmount());
    }
    if (describe) describe->text = "更新资源：" + Upper(name);
}

// The success flag is ignored: a failed update still goes on to load the code from the bundles at
// hand.
void HotUpdateEntry::OnLoadComplete(bool) {
    Engine::Image* bar = slider;
    // The callbacks hold a handle instead of a raw pointer, because the screen can be destroyed
    // while the tween is running.
    Engine::Handle<HotUpdateEntry> self(this);
    Engine::Tween::DoFillAmount(bar, 1.0f, 0.5f)
        .OnUpdate([self] {
            if (auto* entry = self.get(); entry && entry->percent && entry->slider)
                entry->percent->text = FormatPercent(entry->slider->fillAmount());
        })
        .OnComplete([self] {
            auto* entry = self.get();
            // LoadAssembly is started further down, so if the screen is gone by now the boot goes
            // no further.
            if (!entry) return;
            if (entry->animator) entry->animator->Play("10001Fade");
            // The timer fires after this callback has returned, so it gets its own handle to the
            // scene object.
            Engine::Handle<Engine::SceneObject> screen(entry->sceneObject());
            if (auto* timers = Corvane::GlobalManager::Time())
                timers->Pop(0.5f)->Invoke([screen] { Engine::Object::Destroy(screen.get()); });
            (void)LoadAssembly();  // runs on after the loading screen is gone
        });
}

Engine::Task<void> HotUpdateEntry::LoadAssembly() {
    try {
        auto* asset = &Require(Corvane::GlobalManager::Asset());
        for (const auto& name : assemblies) {
            const std::string path = "HotUpdate/" + name;
            // Announced before the load, so the last step a listener saw is the one that failed.
            OnBootStep.Invoke(path);
            Engine::TextAsset* metadata = co_await asset->Load<Engine::TextAsset>(path);
            if (!metadata) throw std::runtime_error("cannot read the bytes of " + path);
            (void)Engine::CodeLoader::SupplementMetadata(metadata->bytes(), Engine::SupplementMode::Superset);
        }
        OnBootStep.Invoke(CODE_ASSET);
        Engine::TextAsset* code = co_await asset->Load<Engine::TextAsset>(CODE_ASSET);
        if (!code) throw std::runtime_error(std::string("cannot read the bytes of ") + CODE_ASSET);
        // Must finish before CodeLoader::Load: a mismatch throws here, and the bytes already
        // fetched are never handed to the loader.
        co_await CheckCodeOrigin();
        Engine::CodeLoader::Load(code->bytes(), "HotUpdate");
    } catch (...) {
        // Never returns, so LoadEntry below is reached only when all the code was loaded.
        Rethrow(std::current_exception());
    }
    (void)LoadEntry();
}

Engine::Task<void> HotUpdateEntry::LoadEntry() {
    try {
        OnBootStep.Invoke("DataTable");
        // Each service is looked up again for its step, since the global manager may have gone
        // during the previous wait; Require then turns the null into a boot error.
        co_await Require(Corvane::GlobalManager::Data()).LoadDataTable();
        OnBootStep.Invoke("Prefabs/NetworkManager");
        auto* network =
            co_await Require(Corvane::GlobalManager::Asset()).Load<Engine::SceneObject>("Prefabs/NetworkManager");
        // A missing template stops the boot here, before the login scene is loaded without it.
        if (!network) throw std::runtime_error("cannot load Prefabs/NetworkManager");
        OnBootStep.Invoke("Prefabs/GameManager");
        auto* game = co_await Require(Corvane::GlobalManager::Asset()).Load<Engine::SceneObject>("Prefabs/GameManager");
        if (!game) throw std::runtime_error("cannot load Prefabs/GameManager");
        OnBootStep.Invoke("LoginScene");
        co_await Require(Corvane::GlobalManager::Scene()).Load("LoginScene");
    } catch (...) {
        Rethrow(std::current_exception());
    }
}

}  // namespace Entry

// Sits in the same source file as the static callback lists, so a program that uses those also
// links this registration.
ENGINE_TYPE("Corvane", Entry::HotUpdateEntry);
