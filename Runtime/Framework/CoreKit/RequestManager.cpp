#include "Framework/CoreKit/RequestManager.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "Framework/CoreKit/GlobalManager.h"
#include "Framework/CoreKit/SettingManager.h"
#include "Platform/IO/File.h"
#include "Platform/Log.h"
#include "Platform/Web/WebRequest.h"
#include "Platform/Worker.h"
#include "Platform/Yield.h"

namespace Corvane::Core {
namespace {

bool IsHttpsUrl(const std::string& url) {
    if (url.size() < 8) return false;
    std::string scheme = url.substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "https://";
}

// A request to the remote server: HTTPS only, trusted through the settings' CA file.
std::shared_ptr<Engine::WebRequest> RemoteRequest(bool head, const std::string& url) {
    auto request = head ? Engine::WebRequest::Head(url) : Engine::WebRequest::Get(url);
    if (auto* settings = SettingManager::Instance()) request->caFile = settings->remoteCaFile;
    return request;
}

// Sends `request` unless its URL is not HTTPS; then it counts as failed without being sent.
Engine::Task<bool> SendRemote(std::shared_ptr<Engine::WebRequest> request) {
    if (!IsHttpsUrl(request->url())) {
        // Refused without a request, yet reported a frame later like any request, so that the
        // update never reports before its listeners (joined right after it starts) are in.
        co_await Engine::NextFrame{};
        co_return false;
    }
    auto sending = request->Send();
    co_await sending;
    co_return request->succeeded();
}

void WriteOrThrow(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string error;
    if (!Engine::File::WriteAtomic(path, bytes, 0644, &error))
        throw std::runtime_error("writing " + path + ": " + error);
}

Engine::AsyncOperation<void> WriteTextAsync(std::string path, std::string text) {
    return Engine::Worker::Run([path = std::move(path), text = std::move(text)] {
        WriteOrThrow(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    });
}

}  // namespace

bool RequestManager::IsPlainFileName(const std::string& name) {
    return SettingManager::IsContainedFileName(name) && name.find('/') == std::string::npos;
}

std::map<std::string, Bundle> RequestManager::ByName(const std::vector<Bundle>& bundles) {
    std::map<std::string, Bundle> byName;
    for (const auto& bundle : bundles)
        if (!byName.emplace(bundle.name, bundle).second)
            throw std::invalid_argument("the asset info lists the bundle \"" + bundle.name + "\" twice");
    return byName;
}

void RequestManager::OnDisable() {
    OnLoadStart.Clear();
    OnLoadUpdate.Clear();
    OnLoadComplete.Clear();
    localAssets.clear();
    remoteAssets.clear();
    remoteOrder.clear();
    updateAssets.clear();
}

Engine::Task<void> RequestManager::UpdateAssetBundles() {
    if (!co_await GetRemoteData()) {
        Engine::Log::Info("更新失败。");
        OnLoadComplete.Invoke(false);
        co_return;
    }
    Engine::Log::Info("解析远端对比文件完成");
    const std::string remotePath = SettingManager::remoteInfoPath();
    const auto remoteText = Engine::File::ReadAllText(remotePath);
    if (!remoteText) throw std::runtime_error("cannot read " + remotePath);
    remoteOrder = Bundle::ParseInfo(*remoteText);
    remoteAssets = ByName(remoteOrder);

    if (auto localText = co_await GetLocalData()) localAssets = ByName(Bundle::ParseInfo(*localText));
    Engine::Log::Info("解析本地对比文件完成");

    for (const auto& remote : remoteOrder) {
        auto local = localAssets.find(remote.name);
        if (local == localAssets.end()) {
            updateAssets.push_back(remote.name);
            continue;
        }
        if (local->second.code != remote.code) updateAssets.push_back(remote.name);
        localAssets.erase(local);
    }

    Engine::Log::Info("删除弃用的资源文件");
    for (const auto& [name, bundle] : localAssets)
        if (IsPlainFileName(name)) Engine::File::Delete(SettingManager::GetPersistentPath(name));

    if (!co_await GetAssetBundles()) {
        Engine::Log::Info("更新失败。");
        OnLoadComplete.Invoke(false);
        co_return;
    }
    auto writing = WriteTextAsync(SettingManager::clientInfoPath(), *remoteText);
    co_await writing;
    OnLoadComplete.Invoke(true);
}

Engine::Task<bool> RequestManager::GetRemoteData() {
    const std::string assetInfo = SettingManager::Instance() ? SettingManager::Instance()->assetInfo : std::string();
    for (int attempts = ATTEMPTS; attempts-- > 0;) {
        const std::string url = SettingManager::GetRemoteFilePath(SettingManager::clientInfoName());
        auto head = RemoteRequest(true, url);
        head->timeout = HEAD_TIMEOUT_SECONDS;
        const bool reached = co_await SendRemote(head);
        head->Dispose();
        if (!reached) {
            Engine::Log::Info("校验 " + assetInfo + " 失败\n");
            continue;
        }
        auto get = RemoteRequest(false, url);
        const bool fetched = co_await SendRemote(get);
        if (!fetched) {
            get->Dispose();
            Engine::Log::Info("下载 " + assetInfo + " 失败\n");
            continue;
        }
        auto writing = WriteTextAsync(SettingManager::remoteInfoPath(), get->text());
        co_await writing;
        co_return true;
    }
    co_return false;
}

Engine::Task<std::optional<std::string>> RequestManager::GetLocalData() {
    const std::string clientPath = SettingManager::clientInfoPath();
    if (Engine::File::Exists(clientPath)) {
        auto text = Engine::File::ReadAllText(clientPath);
        if (!text) throw std::runtime_error("cannot read " + clientPath);
        co_return text;
    }
    // The shipped info lies in the streaming folder, which is read through web requests only.
    auto request = Engine::WebRequest::Get(SettingManager::streamingInfoPath());
    auto sending = request->Send();
    co_await sending;
    if (!request->succeeded()) co_return std::nullopt;
    co_return request->text();
}

namespace {

// Checks the bytes against the entry's code (when it is a SHA-256) and writes them atomically:
// true when written, false (nothing written) on a mismatch; a failed write is the error.
bool CheckAndWrite(const std::vector<std::uint8_t>& bytes, const std::string& path, const Bundle& expected) {
    if (expected.HasSha256Code() && Bundle::ContentCode(bytes) != expected.code) return false;
    WriteOrThrow(path, bytes);
    return true;
}

// One download pass: a request per name of the pass list, sent in order and kept DOWNLOAD_AHEAD
// deep (each finished download sends the next one). A finished download hands its body straight
// from the web thread to a worker that checks and writes it, so the routine, which still
// reports, logs and waits for each name in order, usually finds the write done. Shared with the
// completion callbacks, which may outlive the pass.
struct Pass : std::enable_shared_from_this<Pass> {
    struct Slot {
        std::shared_ptr<Engine::WebRequest> request;
        Engine::AsyncOperation<bool> write;  // completed by the worker after a good download
    };
    std::vector<std::string> names;
    std::vector<Bundle> expected;
    std::vector<Slot> slots;
    std::size_t nextToSend = 0;
    int inFlight = 0;
    bool over = false;

    /// Sends requests in order while fewer than DOWNLOAD_AHEAD run, and at least up to `upTo`.
    void Fill(std::size_t upTo) {
        while (nextToSend < names.size() &&
               (nextToSend <= upTo || (inFlight < RequestManager::DOWNLOAD_AHEAD && GlobalManager::Instance())))
            Send(nextToSend++);
    }

private:
    void Send(std::size_t index) {
        if (!RequestManager::IsPlainFileName(names[index])) return;
        auto request = RemoteRequest(false, SettingManager::GetRemoteFilePath(names[index]));
        slots[index].request = request;
        if (!IsHttpsUrl(request->url())) return;
        request->onFinished = [write = slots[index].write, path = SettingManager::GetPersistentPath(names[index]),
                               expected = expected[index]](Engine::WebRequestResult result,
                                                           std::vector<std::uint8_t>& body) mutable {
            if (result != Engine::WebRequestResult::Success) return;  // never awaited
            Engine::Worker::Enqueue([write, path, expected, bytes = std::move(body)]() mutable {
                try {
                    write.Complete(CheckAndWrite(bytes, path, expected));
                } catch (...) {
                    write.Fail(std::current_exception());
                }
            });
        };
        ++inFlight;
        request->Send().OnCompleted([self = shared_from_this()] {
            --self->inFlight;
            if (!self->over) self->Fill(0);
        });
    }
};

}  // namespace

Engine::Task<bool> RequestManager::GetAssetBundles() {
    const std::vector<std::string> passList = updateAssets;
    OnLoadStart.Invoke(static_cast<int>(updateAssets.size()));

    for (int attempts = ATTEMPTS; !updateAssets.empty() && attempts-- > 0;) {
        auto pass = std::make_shared<Pass>();
        pass->names = passList;
        pass->slots.resize(passList.size());
        for (const auto& name : passList)
            pass->expected.push_back(remoteAssets.count(name) ? remoteAssets[name] : Bundle{});
        for (std::size_t i = 0; i < passList.size(); ++i) {
            const std::string& name = passList[i];
            const std::string failed = "下载 " + name + " 文件失败\n";
            if (!IsPlainFileName(name)) {
                Engine::Log::Info(failed);
                continue;
            }
            pass->Fill(i);
            auto& slot = pass->slots[i];
            auto request = slot.request;
            const bool sent = IsHttpsUrl(request->url());
            while (sent && !request->isDone() && GlobalManager::Instance()) {
                OnLoadUpdate.Invoke(name, request->downloadProgress());
                co_await Engine::NextFrame{};
            }
            OnLoadUpdate.Invoke(name, 1.0f);
            if (!sent || !request->isDone() || !request->succeeded()) {
                Engine::Log::Info(failed);
                request->Dispose();
                slot.request.reset();
                continue;
            }
            auto writing = slot.write;
            const bool checked = co_await writing;
            request->Dispose();
            slot.request.reset();
            if (!checked) {
                Engine::Log::Info(failed);
                continue;
            }
            if (auto it = std::find(updateAssets.begin(), updateAssets.end(), name); it != updateAssets.end())
                updateAssets.erase(it);
        }
        pass->over = true;
        for (auto& slot : pass->slots)
            if (slot.request) slot.request->Dispose();
    }
    co_return updateAssets.empty();
}

}  // namespace Corvane::Core
