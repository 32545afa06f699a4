#include "Framework/CoreKit/RequestManager.h"

#include <openssl/evp.h>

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
    if (!IsHttpsUrl(request->url())) co_return false;
    auto sending = request->Send();
    co_await sending;
    co_return request->succeeded();
}

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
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

Engine::Task<bool> RequestManager::GetAssetBundles() {
    const std::vector<std::string> passList = updateAssets;
    OnLoadStart.Invoke(static_cast<int>(updateAssets.size()));

    for (int attempts = ATTEMPTS; !updateAssets.empty() && attempts-- > 0;) {
        // Requests of this pass by position in the pass list, sent up to DOWNLOAD_AHEAD early.
        std::vector<std::shared_ptr<Engine::WebRequest>> requests(passList.size());
        auto ensureSent = [&](std::size_t index) {
            if (index >= passList.size() || requests[index] || !IsPlainFileName(passList[index])) return;
            requests[index] = RemoteRequest(false, SettingManager::GetRemoteFilePath(passList[index]));
            if (IsHttpsUrl(requests[index]->url())) requests[index]->Send();
        };
        for (std::size_t i = 0; i < passList.size(); ++i) {
            const std::string& name = passList[i];
            const std::string failed = "下载 " + name + " 文件失败\n";
            if (!IsPlainFileName(name)) {
                Engine::Log::Info(failed);
                continue;
            }
            ensureSent(i);
            if (GlobalManager::Instance())
                for (std::size_t ahead = 1; ahead < static_cast<std::size_t>(DOWNLOAD_AHEAD); ++ahead)
                    ensureSent(i + ahead);
            auto request = std::move(requests[i]);
            const bool sent = IsHttpsUrl(request->url());
            while (sent && !request->isDone() && GlobalManager::Instance()) {
                OnLoadUpdate.Invoke(name, request->downloadProgress());
                co_await Engine::NextFrame{};
            }
            OnLoadUpdate.Invoke(name, 1.0f);
            if (!sent || !request->isDone() || !request->succeeded()) {
                Engine::Log::Info(failed);
                request->Dispose();
                continue;
            }

            // Check and write on a worker: a large bundle must not hold up a frame.
            const auto expected = remoteAssets.count(name) ? remoteAssets[name] : Bundle{};
            // The job is built as a named local: GCC 12 mishandles lambda temporaries inside a
            // co_await expression (destroys their captures twice).
            auto job = [bytes = request->TakeData(), path = SettingManager::GetPersistentPath(name), expected]() {
                if (expected.HasSha256Code() && Sha256Hex(bytes) != expected.code) return false;
                WriteOrThrow(path, bytes);
                return true;
            };
            auto checking = Engine::Worker::Run(std::move(job));
            const bool checked = co_await checking;
            request->Dispose();
            if (!checked) {
                Engine::Log::Info(failed);
                continue;
            }
            if (auto it = std::find(updateAssets.begin(), updateAssets.end(), name); it != updateAssets.end())
                updateAssets.erase(it);
        }
        for (auto& leftover : requests)
            if (leftover) leftover->Dispose();
    }
    co_return updateAssets.empty();
}

}  // namespace Corvane::Core
