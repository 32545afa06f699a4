#include <corvane/framework/CoreKit/RequestManager.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/IO/Sha256.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Web/WebRequest.h>
#include <corvane/platform/Worker.h>
#include <corvane/platform/Yield.h>

namespace Corvane::Core {
namespace {

struct Limits {
    std::uint64_t maxBundleBytes = std::uint64_t{2} << 30;
    std::uint64_t maxInfoBytes = std::uint64_t{4} << 20;
    std::uint64_t maxInfoEntries = 100000;
    int stallSeconds = 30;
    std::uint64_t lowSpeedBytesPerSecond = 1024;
    int lowSpeedSeconds = 60;
};

Limits CurrentLimits() {
    Limits limits;
    if (auto* s = SettingManager::Instance()) {
        limits.maxBundleBytes = s->maxBundleBytes;
        limits.maxInfoBytes = s->maxInfoBytes;
        limits.maxInfoEntries = s->maxInfoEntries;
        limits.stallSeconds = s->stallSeconds;
        limits.lowSpeedBytesPerSecond = s->lowSpeedBytesPerSecond;
        limits.lowSpeedSeconds = s->lowSpeedSeconds;
    }
    return limits;
}

bool IsHttpsUrl(const std::string& url) {
    if (url.size() < 8) return false;
    std::string scheme = url.substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "https://";
}

// A request to the remote server: HTTPS only, trusted through the settings' CA file, bounded by
// the stall and low-speed limits.
std::shared_ptr<Engine::WebRequest> RemoteRequest(bool head, const std::string& url) {
    auto request = head ? Engine::WebRequest::Head(url) : Engine::WebRequest::Get(url);
    if (auto* settings = SettingManager::Instance()) request->caFile = settings->remoteCaFile;
    const Limits limits = CurrentLimits();
    request->stallSeconds = limits.stallSeconds;
    request->lowSpeedBytesPerSecond = limits.lowSpeedBytesPerSecond;
    request->lowSpeedSeconds = limits.lowSpeedSeconds;
    return request;
}

// The English cause of a failed request, with the hint a user needs for the usual mistake.
std::string CauseOf(const Engine::WebRequest& request) {
    std::string cause = request.error();
    if (cause.empty()) cause = "the request failed";
    if (request.failure() == Engine::WebFailure::Tls) cause += "; pass --ca FILE for a private CA";
    return cause;
}

void WriteOrThrow(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string error;
    if (!Engine::File::WriteAtomic(path, bytes, 0644, &error))
        throw std::runtime_error("writing " + path + ": " + error);
}
void WriteOrThrow(const std::string& path, std::string_view text) {
    WriteOrThrow(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Which request of an attempt at the remote info failed (None: the info file is written).
enum class InfoStep { None, Head, Get };

// One attempt at the remote info: the HEAD, the GET sent from the HEAD's transfer thread as soon
// as it succeeds, and the body written to `path` on a worker. Only the outcome comes back to the
// main thread, so the attempt costs one frame instead of one per step. A failed write fails the
// operation with its error.
Engine::AsyncOperation<InfoStep> FetchInfo(const std::shared_ptr<Engine::WebRequest>& head,
                                           const std::shared_ptr<Engine::WebRequest>& get, std::string path) {
    Engine::AsyncOperation<InfoStep> outcome;
    get->onFinished = [outcome, path = std::move(path)](Engine::WebRequestResult result,
                                                        std::vector<std::uint8_t>& body) mutable {
        if (result != Engine::WebRequestResult::Success) {
            outcome.Complete(InfoStep::Get);
            return;
        }
        Engine::Worker::Enqueue([outcome, path = std::move(path), body = std::move(body)]() mutable {
            try {
                WriteOrThrow(path, std::span<const std::uint8_t>(body));
                outcome.Complete(InfoStep::None);
            } catch (...) {
                outcome.Fail(std::current_exception());
            }
        });
    };
    // The GET is only referred to weakly: the caller owns it, and it holds this very hook.
    head->onFinished = [outcome, weak = std::weak_ptr<Engine::WebRequest>(get)](Engine::WebRequestResult result,
                                                                              std::vector<std::uint8_t>&) mutable {
        auto next = weak.lock();
        if (result != Engine::WebRequestResult::Success || !next) {
            outcome.Complete(InfoStep::Head);
            return;
        }
        (void)next->Send();
    };
    (void)head->Send();
    return outcome;
}

// A listed size: decimal digits only, below the limit.
std::optional<std::uint64_t> ParseSize(const std::string& text, std::uint64_t limit) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value >= limit) return std::nullopt;
    return value;
}

// SHA-256 codes are accepted in either case of hex digits and compared in lower case.
std::optional<std::string> Sha256Code(const std::string& code) {
    if (code.size() != 64) return std::nullopt;
    std::string lower = code;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return lower;
}

// Where an update stages its bundles: <persistent>/<assetInfo>_UPDATE/parts/<name> holds the
// body (partial or verified), tags/<name> what it is ({"code", "etag", "verified"}), and
// commit.json, once everything is verified, what the install does.
struct Staging {
    std::string root;
    std::string Part(const std::string& name) const { return root + "/parts/" + name; }
    std::string Tag(const std::string& name) const { return root + "/tags/" + name; }
    std::string Commit() const { return root + "/commit.json"; }
    /// Where a finished staging folder goes to be deleted in the background.
    std::string Done() const { return root + ".done"; }

    static Staging Current() {
        const std::string info = SettingManager::Instance() ? SettingManager::Instance()->assetInfo : "AssetBundleInfo";
        return Staging{SettingManager::GetPersistentPath(info + "_UPDATE")};
    }
    bool Prepare() const {
        return Engine::File::CreateFolder(root + "/parts", 0755) && Engine::File::CreateFolder(root + "/tags", 0755);
    }
    void Forget(const std::string& name) const {
        Engine::File::Delete(Part(name));
        Engine::File::Delete(Tag(name));
    }
};

struct Tag {
    std::string code;
    std::string etag;
    bool verified = false;
};

std::optional<Tag> ReadTag(const std::string& path) {
    auto text = Engine::File::ReadAllText(path);
    if (!text) return std::nullopt;
    try {
        const auto json = nlohmann::json::parse(*text);
        Tag tag;
        tag.code = json.at("code").get<std::string>();
        tag.etag = json.at("etag").get<std::string>();
        tag.verified = json.at("verified").get<bool>();
        return tag;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A tag is a hint (what a staged file is meant to be); the digest is checked again before a
// staged file is trusted, so it is written in place without a flush to keep the transfer threads
// moving: a torn tag does not parse and only costs a fresh download. (Replacing it by a rename
// would lock the folder twice more per bundle, which the transfer threads then wait for.)
bool WriteTag(const std::string& path, const Tag& tag) {
    const std::string text = nlohmann::json{{"code", tag.code}, {"etag", tag.etag}, {"verified", tag.verified}}.dump();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Flushes verified staged bundles to the disk while later transfers still run, a batch at a
// time on a worker: one flush of a batch commits the file system's journal for all of it, and
// the install then waits at most for the last batch. (A flush of the whole file system would
// also wait for everything else that is writing to it.) Paths are kept rather than open files,
// so a long list never holds many files open. One per update; shared with the transfer threads.
class Flusher : public std::enable_shared_from_this<Flusher> {
public:
    /// Queues a verified file (any thread).
    void Add(std::string path) {
        std::lock_guard lock(mutex);
        pending.push_back(std::move(path));
        if (scheduled) return;
        scheduled = true;
        Engine::Worker::Enqueue([self = shared_from_this()] { self->Run(); });
    }
    /// Flushes what is still queued on the calling thread and waits for batches under way
    /// (worker); throws the first failure.
    void Wait() {
        std::unique_lock lock(mutex);
        Drain(lock);
        idle.wait(lock, [&] { return busy == 0; });
        if (!failure.empty()) throw std::runtime_error(failure);
    }

private:
    void Run() {
        std::unique_lock lock(mutex);
        Drain(lock);
        scheduled = false;
    }
    // `mutex` held on entry and exit.
    void Drain(std::unique_lock<std::mutex>& lock) {
        while (!pending.empty()) {
            const std::size_t count = std::min<std::size_t>(pending.size(), 64);
            std::vector<std::string> batch(std::make_move_iterator(pending.begin()),
                                           std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(count)));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
            ++busy;
            lock.unlock();
            std::string failed = FlushBatch(batch);
            lock.lock();
            --busy;
            if (failure.empty()) failure = std::move(failed);
        }
        idle.notify_all();
    }
    // Starts the write-out of every file, then waits for each: the first wait commits the journal
    // for them all. Returns the first failure ("" when all went well).
    static std::string FlushBatch(const std::vector<std::string>& paths) {
        std::vector<int> fds;
        std::string failed;
        for (const auto& path : paths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (failed.empty()) failed = "cannot open the staged " + path + " to flush it: " + std::strerror(errno);
                continue;
            }
#ifdef __linux__
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
            fds.push_back(fd);
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (::fdatasync(fds[i]) != 0 && failed.empty())
                failed = std::string("cannot flush a staged bundle: ") + std::strerror(errno);
            ::close(fds[i]);
        }
        return failed;
    }

    std::mutex mutex;
    std::condition_variable idle;
    std::vector<std::string> pending;
    int busy = 0;            // batches being flushed
    bool scheduled = false;  // a Run is queued or running
    std::string failure;
};

// The flusher of the update under way (main thread; one update runs at a time).
std::shared_ptr<Flusher>& CurrentFlusher() {
    static std::shared_ptr<Flusher> flusher = std::make_shared<Flusher>();
    return flusher;
}

std::uint64_t FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::string ErrnoText(int code) { return std::strerror(code); }

// Finishes an install described by the commit record: renames the staged bundles into place,
// writes the client info and deletes what the server dropped, flushed before the staging folder
// (with the record) is removed. Every step may be repeated, so a crash in the middle is finished by the
// next call. Throws when the record is unreadable or a step fails.
void ApplyCommit(const Staging& staging) {
    const auto text = Engine::File::ReadAllText(staging.Commit());
    if (!text) throw std::runtime_error("cannot read " + staging.Commit());
    const auto record = nlohmann::json::parse(*text);
    const auto install = record.at("install").get<std::vector<std::string>>();
    const auto drop = record.at("drop").get<std::vector<std::string>>();
    const auto info = record.at("info").get<std::string>();
    const std::string folder = SettingManager::GetPersistentPath("");
    for (const auto& name : install) {
        if (!RequestManager::IsPlainFileName(name)) continue;
        const std::string part = staging.Part(name);
        if (!Engine::File::Exists(part)) continue;  // renamed before a crash
        if (::rename(part.c_str(), SettingManager::GetPersistentPath(name).c_str()) != 0)
            throw std::runtime_error("cannot install " + name + ": " + ErrnoText(errno));
    }
    if (RequestManager::testStepHook) RequestManager::testStepHook("installed");
    // One flush of the folder makes the renames and the client info durable together; the record
    // stays until then, so a crash before it repeats the install.
    WriteOrThrow(SettingManager::clientInfoPath(), info);
    Engine::File::SyncFolder(folder);
    for (const auto& name : drop)
        if (RequestManager::IsPlainFileName(name)) Engine::File::Delete(SettingManager::GetPersistentPath(name));
    // Moving the staging folder aside ends the install as surely as deleting it, at once;
    // deleting a long list of tags is left to a worker. What it moved aside is garbage, so a
    // later update replacing it meanwhile loses nothing.
    std::error_code ignored;
    std::filesystem::remove_all(staging.Done(), ignored);  // left by a crash, or just emptied
    if (::rename(staging.root.c_str(), staging.Done().c_str()) == 0)
        Engine::Worker::Enqueue([done = staging.Done()] {
            std::error_code ignored;
            std::filesystem::remove_all(done, ignored);
        });
    else
        std::filesystem::remove_all(staging.root, ignored);
    Engine::File::SyncFolder(folder);
}

// Names of the update's own files and folder in the persistent folder: a bundle of such a name
// would be renamed over them (or onto the staging folder, which no rename can replace).
bool IsReservedName(const std::string& name) {
    const std::string info = SettingManager::Instance() ? SettingManager::Instance()->assetInfo : "AssetBundleInfo";
    return name == info + ".json" || name == info + "_TMP.json" || name == info + "_UPDATE" ||
           name == info + "_UPDATE.done";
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

void RequestManager::Cause(const std::string& name, const std::string& cause) {
    const std::string line = name + ": " + cause;
    Engine::Log::Warning("update: " + line);
    const std::string prefix = name + ": ";
    for (auto& kept : causes)
        if (kept.rfind(prefix, 0) == 0) {
            kept = line;
            return;
        }
    causes.push_back(line);
}

void RequestManager::Fail(const std::string& cause) {
    if (!cause.empty()) Cause(SettingManager::Instance() ? SettingManager::Instance()->assetInfo : "asset info", cause);
    Engine::Log::Info("更新失败。");
    OnLoadComplete.Invoke(false);
}

Engine::Task<void> RequestManager::UpdateAssetBundles() {
    causes.clear();
    CurrentFlusher() = std::make_shared<Flusher>();
    const Staging staging = Staging::Current();
    if (Engine::File::Exists(staging.Commit())) {
        // The last update stopped in the middle of its install: finish it before anything else.
        auto finishing = Engine::Worker::Run([staging] { ApplyCommit(staging); });
        bool finished = true;
        std::string why;
        try {
            co_await finishing;
        } catch (const std::exception& e) {
            finished = false;
            why = e.what();
        }
        if (!finished) {
            Fail("cannot finish the last install: " + why);
            co_return;
        }
    }

    // The client's info is read while the server's is fetched (reading changes nothing); it is
    // looked at only after the server's, as before.
    auto localRead = GetLocalData();
    if (!co_await GetRemoteData()) {
        if (localRead.IsCompleted()) {
            try {
                (void)localRead.Result();  // not needed any more, errors included
            } catch (const std::exception&) {
            }
        }
        Fail("");
        co_return;
    }
    Engine::Log::Info("解析远端对比文件完成");
    const Limits limits = CurrentLimits();
    const std::string remotePath = SettingManager::remoteInfoPath();
    const auto remoteText = Engine::File::ReadAllText(remotePath);
    if (!remoteText) throw std::runtime_error("cannot read " + remotePath);
    // A malformed or duplicate-name info ends the update as failed instead of never completing.
    std::string broken;
    try {
        remoteOrder = Bundle::ParseInfo(*remoteText);
        if (remoteOrder.size() > limits.maxInfoEntries)
            throw std::length_error("it lists " + std::to_string(remoteOrder.size()) + " bundles, more than " +
                                    std::to_string(limits.maxInfoEntries));
        remoteAssets = ByName(remoteOrder);
    } catch (const std::exception& e) {
        broken = std::string("the server's asset info is unusable: ") + e.what();
    }
    if (!broken.empty()) {
        remoteOrder.clear();
        remoteAssets.clear();
        Fail(broken);
        co_return;
    }

    auto localText = co_await localRead;
    if (localText) {
        try {
            localAssets = ByName(Bundle::ParseInfo(*localText));
        } catch (const std::exception& e) {
            broken = std::string("the client's asset info is unusable: ") + e.what();
        }
        if (!broken.empty()) {
            Fail(broken);
            co_return;
        }
    }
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

    // What the server dropped is deleted only once the new set is installed (ApplyCommit).
    Engine::Log::Info("删除弃用的资源文件");
    std::vector<std::string> drop;
    for (const auto& [name, bundle] : localAssets)
        if (IsPlainFileName(name) && !IsReservedName(name)) drop.push_back(name);
    const std::vector<std::string> install = updateAssets;

    if (!co_await GetAssetBundles()) {
        Fail("");
        co_return;
    }
    if (testStepHook) testStepHook("staged");
    // Everything is verified and flushed: record the install, then carry it out.
    auto installing = Engine::Worker::Run([staging, install, drop, info = *remoteText, flusher = CurrentFlusher()] {
        if (!staging.Prepare()) throw std::runtime_error("cannot create " + staging.root);
        flusher->Wait();  // mostly done already, while the transfers ran
        if (!Engine::File::SyncFolder(staging.root + "/parts"))
            throw std::runtime_error("cannot flush the folder " + staging.root + "/parts");
        WriteOrThrow(staging.Commit(), nlohmann::json{{"install", install}, {"drop", drop}, {"info", info}}.dump());
        // The record's own entry, then the staging folder's in the persistent folder: a record
        // that a crash could lose must not be followed by renames that survive it.
        Engine::File::SyncFolder(staging.root);
        Engine::File::SyncFolder(SettingManager::GetPersistentPath(""));
        if (testStepHook) testStepHook("committed");
        ApplyCommit(staging);
    });
    std::string failedInstall;
    try {
        co_await installing;
    } catch (const std::exception& e) {
        failedInstall = e.what();
    }
    if (!failedInstall.empty()) {
        // A commit record already written is finished by the next update.
        Fail("the install failed: " + failedInstall);
        co_return;
    }
    OnLoadComplete.Invoke(true);
}

Engine::Task<bool> RequestManager::GetRemoteData() {
    const std::string assetInfo = SettingManager::Instance() ? SettingManager::Instance()->assetInfo : std::string();
    auto* self = GlobalManager::Request();
    auto cause = [&](const std::string& text) {
        if (self) self->Cause(assetInfo, text);
    };
    const Limits limits = CurrentLimits();
    const std::string infoPath = SettingManager::remoteInfoPath();
    for (int attempts = ATTEMPTS; attempts-- > 0;) {
        const std::string url = SettingManager::GetRemoteFilePath(SettingManager::clientInfoName());
        if (!IsHttpsUrl(url)) {
            // Refused without a request, yet reported a frame later like any request, so that the
            // update never reports before its listeners (joined right after it starts) are in.
            co_await Engine::NextFrame{};
            Engine::Log::Info("校验 " + assetInfo + " 失败\n");
            cause("refused: only https:// URLs are requested (" + url + ")");
            continue;
        }
        auto head = RemoteRequest(true, url);
        head->timeout = HEAD_TIMEOUT_SECONDS;
        auto get = RemoteRequest(false, url);
        get->maxBytes = limits.maxInfoBytes;
        auto fetching = FetchInfo(head, get, infoPath);
        const InfoStep failed = co_await fetching;
        head->Dispose();
        get->Dispose();
        if (failed == InfoStep::Head) {
            Engine::Log::Info("校验 " + assetInfo + " 失败\n");
            cause(CauseOf(*head));
            continue;
        }
        if (failed == InfoStep::Get) {
            Engine::Log::Info("下载 " + assetInfo + " 失败\n");
            cause(CauseOf(*get));
            continue;
        }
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

// What became of one bundle's download.
struct Outcome {
    bool ok = false;
    std::string cause;
};

// One bundle's download into the staging folder: the body goes to the partial file as it
// arrives, hashed on the way and bounded by the listed size; at the end a worker checks size and
// digest (the install flushes all staged files at once). A partial file of the same code survives a broken transfer and
// is continued next time. Shared by the request (its sink), the web thread and a worker.
class Download : public Engine::WebBodySink, public std::enable_shared_from_this<Download> {
public:
    Download(Staging staging, std::shared_ptr<Flusher> flusher, std::string name, std::string code, std::uint64_t size)
        : staging(std::move(staging)),
          flusher(std::move(flusher)),
          name(std::move(name)),
          code(std::move(code)),
          size(size) {}
    ~Download() override { Close(); }

    /// Looks at what an earlier attempt left (main thread, before the request is made): a
    /// verified file is checked again instead of fetched; a partial one is continued.
    enum class Start { Fetch, Recheck };
    Start Inspect() {
        const auto tag = ReadTag(staging.Tag(name));
        const std::uint64_t have = FileSize(staging.Part(name));
        if (!tag || tag->code != code || have > size || (!tag->verified && have == size)) {
            // Nothing to forget on a first download: unlinking what is not there still locks
            // the folder.
            if (tag || Engine::File::Exists(staging.Part(name)) || Engine::File::Exists(staging.Tag(name)))
                staging.Forget(name);
            return Start::Fetch;
        }
        if (tag->verified) return Start::Recheck;
        resumeFrom = have;
        etag = tag->etag;
        return Start::Fetch;
    }

    /// Hashes a file verified earlier again (worker); completes `outcome`.
    void Recheck() {
        Engine::Worker::Enqueue([self = shared_from_this()] {
            const auto digest = Engine::Sha256HexOfFile(self->staging.Part(self->name));
            if (digest && *digest == self->code && FileSize(self->staging.Part(self->name)) == self->size) {
                // Verified by an update that may have stopped before flushing it.
                self->flusher->Add(self->staging.Part(self->name));
                self->outcome.Complete(Outcome{true, {}});
                return;
            }
            self->staging.Forget(self->name);
            self->outcome.Complete(Outcome{false, "the staged file no longer matches its digest; fetched again next pass"});
        });
    }

    void Configure(Engine::WebRequest& request) {
        request.maxBytes = size;
        if (resumeFrom > 0) {
            request.rangeFrom = resumeFrom;
            request.ifRange = etag;
        }
    }

    bool Begin(const Engine::WebResponseInfo& info, std::string& reason) override {
        bool append = false;
        if (info.status == 206) {
            if (resumeFrom == 0 || info.rangeStart != resumeFrom) {
                reason = "the server sent a range that was not asked for";
                discard = true;
                return false;
            }
            append = true;
        }
        // A 200 answers a range request whose entity changed (If-Range) or a server without
        // ranges: start again from the first byte.
        fd = ::open(staging.Part(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
        if (fd < 0) {
            reason = "cannot write " + staging.Part(name) + ": " + ErrnoText(errno);
            return false;
        }
        began = true;
        hash.Reset();
        written = 0;
        if (append) {
            // The bytes already there count towards the digest.
            const int in = ::open(staging.Part(name).c_str(), O_RDONLY | O_CLOEXEC);
            std::vector<std::uint8_t> buffer(1 << 20);
            std::uint64_t left = resumeFrom;
            while (in >= 0 && left > 0) {
                const ssize_t n = ::read(in, buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
                if (n <= 0) break;
                hash.Update(std::span(buffer.data(), static_cast<std::size_t>(n)));
                left -= static_cast<std::uint64_t>(n);
            }
            if (in >= 0) ::close(in);
            if (left != 0) {
                reason = "cannot read the partial file " + staging.Part(name);
                discard = true;
                return false;
            }
            written = resumeFrom;
            resumed = true;
        }
        WriteTag(staging.Tag(name), Tag{code, info.etag, false});
        progress.store(written, std::memory_order_relaxed);
        return true;
    }

    bool Write(std::span<const std::uint8_t> bytes, std::string& reason) override {
        if (written + bytes.size() > size) {
            reason = "the body exceeds the listed size of " + std::to_string(size) + " bytes";
            discard = true;
            return false;
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                reason = "cannot write " + staging.Part(name) + ": " + ErrnoText(errno);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        hash.Update(bytes);
        written += bytes.size();
        progress.store(written, std::memory_order_relaxed);
        return true;
    }

    /// The transfer is over (web thread): the checks and the flush go to a worker.
    void Finished(Engine::WebRequestResult result) {
        Engine::Worker::Enqueue([self = shared_from_this(), result] { self->Check(result); });
    }

    /// Bytes of the body so far (any thread).
    [[nodiscard]] float Progress() const {
        if (size == 0) return 0.0f;
        return std::min(1.0f, static_cast<float>(static_cast<double>(progress.load(std::memory_order_relaxed)) /
                                                 static_cast<double>(size)));
    }

    Engine::AsyncOperation<Outcome> outcome;
    /// Whether the transfer continued a partial file.
    bool resumed = false;

private:
    void Check(Engine::WebRequestResult result) {
        if (result != Engine::WebRequestResult::Success) {
            Close();
            // A broken transfer keeps its partial file for the next attempt; a wrong one does not.
            if (discard || (began && written == 0)) staging.Forget(name);
            outcome.Complete(Outcome{false, {}});
            return;
        }
        std::string cause;
        if (written != size) {
            cause = "the body has " + std::to_string(written) + " bytes, the asset info lists " + std::to_string(size);
        } else if (const std::string digest = hash.FinishHex(); digest != code) {
            cause = "SHA-256 mismatch: the asset info lists " + code + ", the body has " + digest;
        } else if (fd < 0) {
            cause = "nothing was written to " + staging.Part(name);
        }
        Close();
        if (!cause.empty()) {
            staging.Forget(name);
            outcome.Complete(Outcome{false, cause});
            return;
        }
        const auto tag = ReadTag(staging.Tag(name));
        WriteTag(staging.Tag(name), Tag{code, tag ? tag->etag : std::string(), true});
        flusher->Add(staging.Part(name));  // before the outcome: the install waits for what was added
        outcome.Complete(Outcome{true, {}});
    }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    Staging staging;
    std::shared_ptr<Flusher> flusher;
    std::string name;
    std::string code;
    std::uint64_t size = 0;
    std::uint64_t resumeFrom = 0;
    std::string etag;
    // Web thread, then the worker (one after the other).
    int fd = -1;
    Engine::Sha256 hash;
    std::uint64_t written = 0;
    bool discard = false;
    bool began = false;
    std::atomic<std::uint64_t> progress{0};
};

// One download pass over the names still to fetch: requests sent in order and kept
// DOWNLOAD_AHEAD deep, while the routine reports, logs and waits for each name in the server's
// order. A finished transfer sends the next request from the transfer thread itself, so the
// connections stay busy however slowly frames come (refilling at frame boundaries capped the
// pass at a few bundles per frame). Shared by the routine and the transfer threads; `mutex`
// guards the slots and the counters.
struct Pass : std::enable_shared_from_this<Pass> {
    struct Slot {
        bool wanted = false;  // to fetch in this pass (plain name, valid size and digest)
        std::shared_ptr<Engine::WebRequest> request;
        std::shared_ptr<Download> download;
    };
    // Set up on the main thread before the first Fill, then only read.
    Staging staging;
    std::shared_ptr<Flusher> flusher;
    std::vector<std::string> names;
    std::vector<std::string> urls;
    std::vector<std::string> codes;  // lower-case SHA-256
    std::vector<std::uint64_t> sizes;
    std::string caFile;
    Limits limits;

    std::mutex mutex;
    std::vector<Slot> slots;
    std::size_t nextToSend = 0;
    int inFlight = 0;
    bool over = false;

    /// Sends requests in order while fewer than DOWNLOAD_AHEAD run, and at least up to `upTo`.
    /// Returns what the routine needs of slot `upTo`.
    Slot Fill(std::size_t upTo) {
        std::vector<std::shared_ptr<Engine::WebRequest>> sending;
        Slot slot;
        {
            std::lock_guard lock(mutex);
            while (nextToSend < names.size() && (nextToSend <= upTo || inFlight < RequestManager::DOWNLOAD_AHEAD))
                Prepare(nextToSend++, sending);
            slot = slots[upTo];
        }
        SendAll(sending);
        return slot;
    }
    /// Ends the pass: nothing more is sent; requests still running are aborted.
    void End() {
        std::lock_guard lock(mutex);
        over = true;
        for (auto& slot : slots)
            if (slot.request) slot.request->Dispose();
    }
    /// Releases slot `index` once the routine is done with it.
    void Release(std::size_t index) {
        std::lock_guard lock(mutex);
        if (slots[index].request) slots[index].request->Dispose();
        slots[index].request.reset();
    }

private:
    // Any thread, `mutex` held. The request is sent by the caller once the lock is released (a
    // transfer that ends at once calls Done, which takes it again).
    void Prepare(std::size_t index, std::vector<std::shared_ptr<Engine::WebRequest>>& sending) {
        Slot& slot = slots[index];
        if (!slot.wanted || over) return;
        auto download = std::make_shared<Download>(staging, flusher, names[index], codes[index], sizes[index]);
        slot.download = download;
        if (download->Inspect() == Download::Start::Recheck) {
            download->Recheck();
            return;
        }
        if (!IsHttpsUrl(urls[index])) {
            download->outcome.Complete(Outcome{false, "refused: only https:// URLs are requested (" + urls[index] + ")"});
            return;
        }
        auto request = Engine::WebRequest::Get(urls[index]);
        request->caFile = caFile;
        request->stallSeconds = limits.stallSeconds;
        request->lowSpeedBytesPerSecond = limits.lowSpeedBytesPerSecond;
        request->lowSpeedSeconds = limits.lowSpeedSeconds;
        slot.request = request;
        download->Configure(*request);
        request->sink = download;
        request->onFinished = [download, weak = weak_from_this()](Engine::WebRequestResult result,
                                                                  std::vector<std::uint8_t>&) {
            download->Finished(result);
            if (auto self = weak.lock()) self->Done();
        };
        ++inFlight;
        sending.push_back(std::move(request));
    }
    // A transfer ended (its transfer thread): the next one goes out at once.
    void Done() {
        std::vector<std::shared_ptr<Engine::WebRequest>> sending;
        {
            std::lock_guard lock(mutex);
            --inFlight;
            while (!over && nextToSend < names.size() && inFlight < RequestManager::DOWNLOAD_AHEAD)
                Prepare(nextToSend++, sending);
        }
        SendAll(sending);
    }
    // Outside the lock; a pass ended meanwhile aborts what it could not reach.
    void SendAll(const std::vector<std::shared_ptr<Engine::WebRequest>>& sending) {
        if (sending.empty()) return;
        for (const auto& request : sending) request->Send();
        std::lock_guard lock(mutex);
        if (over)
            for (const auto& request : sending) request->Dispose();
    }
};

}  // namespace

Engine::Task<bool> RequestManager::GetAssetBundles() {
    const std::vector<std::string> passList = updateAssets;
    OnLoadStart.Invoke(static_cast<int>(updateAssets.size()));
    const Limits limits = CurrentLimits();
    const Staging staging = Staging::Current();
    if (!passList.empty() && !staging.Prepare()) {
        for (const auto& name : passList) Cause(name, "cannot create the staging folder " + staging.root);
        co_return false;
    }

    // Names that can never be fetched are known before the first pass, with their cause.
    std::vector<std::string> codes(passList.size());
    std::vector<std::uint64_t> sizes(passList.size());
    std::vector<std::string> unusable(passList.size());
    for (std::size_t i = 0; i < passList.size(); ++i) {
        const std::string& name = passList[i];
        if (!IsPlainFileName(name)) {
            unusable[i] = "not a plain file name: never requested";
            continue;
        }
        if (IsReservedName(name)) {
            unusable[i] = "the name of one of the update's own files: never requested";
            continue;
        }
        if (std::error_code ignored; std::filesystem::is_directory(SettingManager::GetPersistentPath(name), ignored)) {
            // A rename cannot replace a folder: the install would fail at every boot.
            unusable[i] = "a folder of that name is in the persistent folder: never requested";
            continue;
        }
        const auto it = remoteAssets.find(name);
        const Bundle entry = it != remoteAssets.end() ? it->second : Bundle{};
        const auto code = Sha256Code(entry.code);
        const auto size = ParseSize(entry.size, limits.maxBundleBytes);
        if (!code)
            unusable[i] = "the content code \"" + entry.code.substr(0, 80) +
                          "\" is not a SHA-256 digest (64 hex digits), so the download cannot be verified";
        else if (!size)
            unusable[i] = "the listed size \"" + entry.size.substr(0, 40) + "\" is not a whole number of bytes below " +
                          std::to_string(limits.maxBundleBytes);
        else {
            codes[i] = *code;
            sizes[i] = *size;
        }
    }

    // What the transfer threads need, read here once (the settings belong to the main thread).
    std::vector<std::string> urls(passList.size());
    for (std::size_t i = 0; i < passList.size(); ++i)
        if (unusable[i].empty()) urls[i] = SettingManager::GetRemoteFilePath(passList[i]);
    const std::string caFile = SettingManager::Instance() ? SettingManager::Instance()->remoteCaFile : std::string();

    std::set<std::string> staged;  // verified this update: not fetched again
    for (int attempts = ATTEMPTS; !updateAssets.empty() && attempts-- > 0;) {
        auto pass = std::make_shared<Pass>();
        pass->staging = staging;
        pass->flusher = CurrentFlusher();
        pass->names = passList;
        pass->urls = urls;
        pass->codes = codes;
        pass->sizes = sizes;
        pass->caFile = caFile;
        pass->limits = limits;
        pass->slots.resize(passList.size());
        for (std::size_t i = 0; i < passList.size(); ++i)
            pass->slots[i].wanted = unusable[i].empty() && !staged.count(passList[i]);
        for (std::size_t i = 0; i < passList.size(); ++i) {
            const std::string& name = passList[i];
            const std::string failed = "下载 " + name + " 文件失败\n";
            if (!unusable[i].empty()) {
                OnLoadUpdate.Invoke(name, 1.0f);
                Engine::Log::Info(failed);
                Cause(name, unusable[i]);
                continue;
            }
            if (staged.count(name)) {
                OnLoadUpdate.Invoke(name, 1.0f);  // verified in an earlier pass
                continue;
            }
            const Pass::Slot slot = pass->Fill(i);
            auto download = slot.download;
            if (!download) {
                // The pass was ended (the global manager died): nothing more is requested.
                OnLoadUpdate.Invoke(name, 1.0f);
                Engine::Log::Info(failed);
                continue;
            }
            auto result = download->outcome;
            while (!result.isDone() && GlobalManager::Instance()) {
                OnLoadUpdate.Invoke(name, download->Progress());
                co_await Engine::NextFrame{};
            }
            OnLoadUpdate.Invoke(name, 1.0f);
            if (!result.isDone()) {
                // The global manager died: the unfinished download counts as failed.
                Engine::Log::Info(failed);
                pass->End();
                continue;
            }
            const Outcome outcome = result.Result();
            if (!outcome.ok) {
                Engine::Log::Info(failed);
                // The partial file does not fit what the server has: start again next time.
                if (slot.request && slot.request->responseCode() == 416) staging.Forget(name);
                std::string cause = outcome.cause;
                if (cause.empty() && slot.request)
                    cause = slot.request->failure() == Engine::WebFailure::TooLarge
                                ? "the body exceeds the listed size of " + std::to_string(sizes[i]) + " bytes"
                                : CauseOf(*slot.request);
                if (download->resumed) cause += " (the transfer continued a partial file)";
                Cause(name, cause.empty() ? "the download failed" : cause);
            } else {
                // Verified now: an earlier pass's cause no longer explains anything.
                const std::string prefix = name + ": ";
                std::erase_if(causes, [&](const std::string& kept) { return kept.rfind(prefix, 0) == 0; });
                staged.insert(name);
                if (auto it = std::find(updateAssets.begin(), updateAssets.end(), name); it != updateAssets.end())
                    updateAssets.erase(it);
            }
            pass->Release(i);
        }
        pass->End();
    }
    co_return updateAssets.empty();
}

}  // namespace Corvane::Core
