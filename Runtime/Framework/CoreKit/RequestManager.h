#pragma once
// RequestManager: the resource update, reached as GlobalManager::Request(). It fetches the
// server's asset-info file, compares it with the client's, deletes downloaded bundles the server
// no longer lists, downloads new and changed bundles into the persistent folder and then keeps
// the server's info file as the client's. Progress goes to three callback lists (the loading
// screen listens). One update runs per boot, as one routine on the main thread.
//
// Every request to the server goes over HTTPS with certificate checks on (a private server is
// trusted through the settings' CA file); a remote URL of any other kind is never requested and
// counts as a failed attempt.
//
// The install is a transaction. Each changed bundle is streamed into a staging folder beside the
// bundles ("<assetInfo>_UPDATE"), hashed on the way and bounded by its listed size; its code must
// be a SHA-256 digest and match, or the bundle fails and nothing of it is installed. A transfer
// that breaks keeps its partial file, continued next time with a Range request (If-Range on the
// server's ETag). Only when every changed bundle is verified and flushed is a commit record
// written; then the bundles are renamed into place, the client info written and the bundles the
// server dropped deleted. A crash before the record leaves the old install as it was; after it,
// the next update finishes the commit first. A failed update changes nothing installed.
//
// Downloads run on the web threads, checks, writes and flushes on workers: frames never wait
// for them. Verified bundles are flushed while later transfers still run, so the commit waits
// for the last batch only; the remote info's HEAD, GET and write are one chain off the main
// thread, and the client info is read meanwhile.
// Limits (sizes, stalls, low speed) come from the settings; each failed transfer is logged with
// the update's own failure line followed by an English cause, also kept in failureCauses().
//
// The manager is owned by the boot setup (FrameworkBoot) for the whole run.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <corvane/framework/BaseKit/Bundle.h>
#include <corvane/platform/CallbackList.h>
#include <corvane/platform/Task.h>

namespace Corvane::Core {

class RequestManager {
public:
    /// Attempts at the remote info, and download passes over the bundles.
    static constexpr int ATTEMPTS = 5;
    /// Time-out of the HEAD request for the remote info, in whole seconds.
    static constexpr int HEAD_TIMEOUT_SECONDS = 1;
    /// Bundle requests kept in flight ahead of the one being reported, so that the connection
    /// stays busy while the routine waits for frames. A finished download is checked and written
    /// at once on a worker; progress, logs and the routine's waits still follow the server's
    /// order one bundle at a time.
    static constexpr int DOWNLOAD_AHEAD = 8;

    /// Why bundles (or the asset info) failed in the last update: "name: cause", latest per name,
    /// for the names that were still failing at the end.
    [[nodiscard]] const std::vector<std::string>& failureCauses() const { return causes; }
    /// Stops the routine in the middle of the install (tests of a crash: the hook may end the
    /// process). Steps: "staged" (all verified), "committed" (record written), "installed"
    /// (bundles renamed, client info not yet written).
    static inline void (*testStepHook)(const char* step) = nullptr;

    /// Client info, keyed by name.
    std::map<std::string, Bundle> localAssets;
    /// Server info, keyed by name.
    std::map<std::string, Bundle> remoteAssets;
    /// Bundles still to download, in the server's order.
    std::vector<std::string> updateAssets;

    /// Once before downloading, with the number of bundles to download.
    Engine::CallbackList<int> OnLoadStart;
    /// Once at the end: true when everything was updated.
    Engine::CallbackList<bool> OnLoadComplete;
    /// During downloads: a bundle's name and its progress 0..1 (1 at least once per name and pass).
    Engine::CallbackList<std::string, float> OnLoadUpdate;

    /// Starts the update; the outcome arrives through OnLoadComplete. The routine may be dropped;
    /// an error it ends with (malformed info, duplicate name, failed write) is then logged and
    /// OnLoadComplete is not called.
    Engine::Task<void> UpdateAssetBundles();

    void OnEnable() {}
    /// Empties the three callback lists, both maps and updateAssets.
    void OnDisable();

    /// A name that is a plain file name: not empty, not rooted, no directory separator, not "."
    /// or "..". Others are never requested or written.
    [[nodiscard]] static bool IsPlainFileName(const std::string& name);

private:
    static Engine::Task<bool> GetRemoteData();
    static Engine::Task<std::optional<std::string>> GetLocalData();
    Engine::Task<bool> GetAssetBundles();
    /// Entries keyed by name; throws std::invalid_argument on a duplicate name.
    static std::map<std::string, Bundle> ByName(const std::vector<Bundle>& bundles);
    /// Ends the update as failed: the cause, "更新失败。" and OnLoadComplete(false).
    void Fail(const std::string& cause);
    void Cause(const std::string& name, const std::string& cause);

    /// The server's entries in its order (the comparison walks them so).
    std::vector<Bundle> remoteOrder;
    std::vector<std::string> causes;
};

}  // namespace Corvane::Core
