// WebRequest: libcurl multi transfers on one background thread; local files on a worker.
#include "Platform/Web/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "Platform/IO/File.h"
#include "Platform/Worker.h"

namespace Engine {

// State shared by the request (main thread) and the thread that carries it out. The body and the
// outcome are written by that thread before `done` is set, and read by the main thread after.
struct WebRequest::Shared {
    // Send fills the fields down to maxBytes before it hands this object to another thread. After
    // that they are only read, so they need no lock.
    std::string url;
    bool head = false;
    int timeoutSeconds = 0;
    std::string caFile;
    std::uint64_t maxBytes = 0;

    // The atomics let the main thread poll or ask for an abort while the transfer runs, without
    // taking the mutex.
    std::atomic<bool> done{false};
    std::atomic<bool> abortRequested{false};
    std::atomic<std::uint64_t> now{0};
    std::atomic<std::uint64_t> total{0};

    mutable std::mutex mutex;  // guards the outcome below
    WebRequestResult result = WebRequestResult::InProgress;
    long status = 0;
    std::string error;
    std::vector<std::uint8_t> body;
    // OnBody sets this and WebThread::Finish reads it, both on the background thread, so a plain
    // bool is enough.
    bool tooLarge = false;
    // libcurl writes its message here for as long as the easy handle lives, so the buffer belongs
    // to the request and not to a stack frame. An empty first character means no detail was given.
    char curlError[CURL_ERROR_SIZE] = {};

    AsyncOperation<void> operation;
    WebRequest::FinishedHook onFinished;

    // Ends the request in a fixed order: outcome, hook, `done`, operation. The lock is released
    // before the hook runs, so a hook that calls result() or error(), which take the same mutex,
    // does not deadlock.
    void Finish(WebRequestResult outcome, long code, std::string reason) {
        {
            std::lock_guard lock(mutex);
            result = outcome;
            status = code;
            error = std::move(reason);
        }
        // Before `done`: the main thread reads the body only after that.
        if (auto hook = std::move(onFinished)) hook(outcome, body);
        // The release store pairs with the acquire load in isDone(), which makes the finished body
        // visible to the main thread. It comes before Complete so that whoever the operation
        // resumes already finds isDone() true.
        done.store(true, std::memory_order_release);
        operation.Complete();
    }
};

namespace {

std::mutex defaultCaMutex;
std::string defaultCa;
// Send raises this for HTTPS requests and the background thread lowers it; local files are not
// counted.
std::atomic<int> active{0};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// A URL scheme ("http:", "ftp:"...) at the front; a one-letter one is a drive ("C:\...").
bool HasScheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // A slash before the colon ends up here, so "dir/a:b" is a path and not a scheme.
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool IsHttps(std::string_view url) { return StartsWithNoCase(url, "https://"); }

// The local path of a file URL or a plain path; empty when `url` is neither.
std::string LocalPath(std::string_view url) {
    if (StartsWithNoCase(url, "file://")) {
        url.remove_prefix(7);
        if (StartsWithNoCase(url, "localhost/")) url.remove_prefix(9);
        return url.empty() || url.front() != '/' ? std::string() : std::string(url);
    }
    return HasScheme(url) ? std::string() : std::string(url);
}

// The one background thread that drives every network transfer.
class WebThread {
public:
    // The thread starts with the first HTTPS request, or the first abort of one, since the
    // instance is built on first use.
    static WebThread& Instance() {
        static WebThread thread;
        return thread;
    }

    // May be called from any thread. The wake-up ends the poll in Run, so the request does not sit
    // out the poll's time-out. One sent just before the poll begins is not lost: libcurl makes
    // that poll return at once.
    void Submit(std::shared_ptr<WebRequest::Shared> request) {
        {
            std::lock_guard lock(mutex);
            pending.push_back(std::move(request));
        }
        curl_multi_wakeup(multi);
    }
    void Wake() { curl_multi_wakeup(multi); }

private:
    WebThread() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        // Started last, because Run uses the multi handle from its first pass.
        worker = std::thread([this] { Run(); });
    }
    ~WebThread() {
        stop.store(true);
        curl_multi_wakeup(multi);
        // A multi handle must not be used by two threads at once, so the loop has to end before
        // the handles are removed. Each easy handle leaves the multi handle before either is
        // freed.
        if (worker.joinable()) worker.join();
        for (auto& [easy, request] : running) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi);
    }

    // libcurl hands over the body in pieces; returning fewer bytes than were given makes it fail
    // the transfer. With maxBytes 1000 and 900 bytes held, a piece of 100 is taken and one of 101
    // is refused. `tooLarge` lets Finish tell this from other write errors.
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* request = static_cast<WebRequest::Shared*>(user);
        const std::size_t bytes = size * count;
        if (request->maxBytes && request->body.size() + bytes > request->maxBytes) {
            request->tooLarge = true;
            return 0;  // fails the transfer with a write error
        }
        request->body.insert(request->body.end(), data, data + bytes);
        return bytes;
    }
    // Publishes the figures that downloadProgress reads. A non-zero return makes libcurl stop with
    // CURLE_ABORTED_BY_CALLBACK, which is how Abort takes effect on a transfer.
    static int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* request = static_cast<WebRequest::Shared*>(user);
        if (total > 0) {
            request->total.store(static_cast<std::uint64_t>(total), std::memory_order_relaxed);
            // Reserve once the size is known, so a large body is not copied as it grows.
            const auto wanted = static_cast<std::size_t>(total);
            // A size over maxBytes or over 2^31 bytes is not reserved, so an announced length
            // alone cannot claim that much memory; the body then grows as data arrives.
            if (request->body.capacity() < wanted && (!request->maxBytes || wanted <= request->maxBytes) &&
                wanted <= (std::size_t{1} << 31))
                request->body.reserve(wanted);
        }
        request->now.store(static_cast<std::uint64_t>(now), std::memory_order_relaxed);
        return request->abortRequested.load(std::memory_order_relaxed) ? 1 : 0;
    }

    // Runs on the background thread. libcurl gets raw pointers to the request for its callbacks
    // and error buffer; the entry in `running` holds the shared_ptr that keeps them valid.
    void Start(const std::shared_ptr<WebRequest::Shared>& request) {
        CURL* easy = curl_easy_init();
        if (!easy) {
            request->Finish(WebRequestResult::ConnectionError, 0, "cannot create a transfer");
            --active;
            return;
        }
        curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85: protocol lists by name
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        // Checks redirect targets too: an https answer pointing to an http address fails instead
        // of being followed.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 requires the certificate to match the host name.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!request->caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request->caFile.c_str());
        if (request->timeoutSeconds > 0)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(request->timeoutSeconds));
        // Keeps libcurl from using signals for time-outs, which would affect the whole process and
        // not just this thread.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Corvane");
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->curlError);
        if (request->head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebThread::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
        // Progress calls are off by default; without this line neither the figures nor an abort
        // would work.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebThread::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request.get());
        running.emplace(easy, request);
        curl_multi_add_handle(multi, easy);
    }

    // Frees the handle first, then turns curl's code into an outcome. The checks run from specific
    // to general, since a body over the limit and an abort would otherwise be reported with curl's
    // generic text.
    void Finish(CURL* easy, CURLcode code) {
        auto it = running.find(easy);
        if (it == running.end()) return;
        // This copy keeps the request alive past the erase, which may drop the last other
        // reference when the caller has let go.
        auto request = it->second;
        running.erase(it);
        long status = 0;
        // Must be read before the cleanup below frees the handle.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        --active;
        // CURLE_OK only means that the exchange completed. A 404 arrives here as well and becomes
        // ProtocolError with "HTTP/404", its body kept.
        if (code == CURLE_OK) {
            if (status >= 200 && status < 300)
                request->Finish(WebRequestResult::Success, status, {});
            else
                request->Finish(WebRequestResult::ProtocolError, status, "HTTP/" + std::to_string(status));
            return;
        }
        if (request->tooLarge) {
            request->Finish(WebRequestResult::DataProcessingError, status,
                            "the body is larger than " + std::to_string(request->maxBytes) + " bytes");
            return;
        }
        if (code == CURLE_ABORTED_BY_CALLBACK && request->abortRequested.load()) {
            request->Finish(WebRequestResult::ConnectionError, status, "aborted");
            return;
        }
        std::string reason = curl_easy_strerror(code);
        if (request->curlError[0]) reason += std::string(": ") + request->curlError;
        request->Finish(WebRequestResult::ConnectionError, status, std::move(reason));
    }

    void Run() {
        while (!stop.load()) {
            // The pending list is swapped out under the lock and started outside it, so Submit
            // never waits for curl's setup work.
            std::vector<std::shared_ptr<WebRequest::Shared>> starting;
            {
                std::lock_guard lock(mutex);
                starting.swap(pending);
            }
            for (auto& request : starting) Start(request);
            int still = 0;
            curl_multi_perform(multi, &still);
            int queued = 0;
            // The result is passed by value because the message is no longer valid once Finish
            // removes the handle.
            while (CURLMsg* message = curl_multi_info_read(multi, &queued))
                if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
            // Aborts are noticed by the progress callback, which curl calls at least once a
            // second; waking up this often keeps an abort of an idle transfer prompt.
            curl_multi_poll(multi, nullptr, 0, running.empty() ? 1000 : 100, nullptr);
        }
    }

    CURLM* multi = nullptr;
    std::thread worker;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::shared_ptr<WebRequest::Shared>> pending;
    std::map<CURL*, std::shared_ptr<WebRequest::Shared>> running;  // background thread only
};

// Runs on a worker thread. The abort flag is looked at once, before the file is touched; a read
// already begun runs to its end.
void ReadLocal(const std::shared_ptr<WebRequest::Shared>& request, const std::string& path) {
    if (request->abortRequested.load()) {
        request->Finish(WebRequestResult::ConnectionError, 0, "aborted");
        return;
    }
    // A HEAD of a file only tests that it exists; status stays 0 and no size is set.
    if (request->head) {
        if (File::Exists(path))
            request->Finish(WebRequestResult::Success, 0, {});
        else
            request->Finish(WebRequestResult::ConnectionError, 0, "cannot open " + path);
        return;
    }
    auto bytes = File::ReadAllBytes(path);
    if (!bytes) {
        request->Finish(WebRequestResult::ConnectionError, 0, "cannot read " + path);
        return;
    }
    // The size is checked after the whole file is in memory, so maxBytes limits what is delivered,
    // not what is read.
    if (request->maxBytes && bytes->size() > request->maxBytes) {
        request->Finish(WebRequestResult::DataProcessingError, 0,
                        "the body is larger than " + std::to_string(request->maxBytes) + " bytes");
        return;
    }
    request->total.store(bytes->size());
    request->now.store(bytes->size());
    {
        std::lock_guard lock(request->mutex);
        request->body = std::move(*bytes);
    }
    request->Finish(WebRequestResult::Success, 0, {});
}

}  // namespace

WebRequest::WebRequest(std::string url, std::string method)
    : requestUrl(std::move(url)), requestMethod(std::move(method)), shared(std::make_shared<Shared>()) {}

// The transfer may outlive this object: the thread holds its own reference to `shared` and never
// touches the WebRequest.
WebRequest::~WebRequest() { Abort(); }

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), "GET"));
}
std::shared_ptr<WebRequest> WebRequest::Head(std::string url) {
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), "HEAD"));
}

// Copies the settings into `shared`, so changing them afterwards has no effect on this request. A
// refused URL finishes inside this call, which means its hook runs on the calling thread before
// Send returns.
AsyncOperation<void> WebRequest::Send() {
    if (sent) return *sent;
    sent = std::make_unique<AsyncOperation<void>>(shared->operation);
    shared->url = requestUrl;
    shared->head = requestMethod == "HEAD";
    shared->timeoutSeconds = timeout;
    shared->caFile = caFile.empty() ? defaultCaFile() : caFile;
    shared->maxBytes = maxBytes;
    shared->onFinished = std::move(onFinished);
    if (IsHttps(requestUrl)) {
        // Counted before Submit, so the background thread's decrement cannot come first.
        ++active;
        WebThread::Instance().Submit(shared);
    } else if (std::string path = LocalPath(requestUrl); !path.empty()) {
        Worker::Enqueue([request = shared, path = std::move(path)] { ReadLocal(request, path); });
    } else {
        // Never sent: only HTTPS leaves the device.
        shared->Finish(WebRequestResult::ConnectionError, 0,
                       "refused: only https:// URLs are requested (" + requestUrl + ")");
    }
    return *sent;
}

// Only asks for the abort; isDone() turns true later, when the carrying thread finishes the
// request. Before Send it does nothing, and a later Send runs normally.
void WebRequest::Abort() {
    if (!sent || shared->done.load()) return;
    shared->abortRequested.store(true);
    if (IsHttps(requestUrl)) WebThread::Instance().Wake();
}

bool WebRequest::isDone() const { return shared->done.load(std::memory_order_acquire); }

// May already give the final outcome while isDone() is still false, because the outcome is stored
// before the hook runs. Wait for isDone() before using the body.
WebRequestResult WebRequest::result() const {
    std::lock_guard lock(shared->mutex);
    return shared->result;
}
long WebRequest::responseCode() const {
    std::lock_guard lock(shared->mutex);
    return shared->status;
}
std::string WebRequest::error() const {
    std::lock_guard lock(shared->mutex);
    return shared->error;
}

float WebRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    const auto total = shared->total.load(std::memory_order_relaxed);
    if (total == 0) return 0.0f;
    const auto now = shared->now.load(std::memory_order_relaxed);
    // 250 of 1000 bytes gives 0.25. The division is done in double because large byte counts do
    // not fit a float exactly.
    return std::min(1.0f, static_cast<float>(static_cast<double>(now) / static_cast<double>(total)));
}
std::uint64_t WebRequest::downloadedBytes() const { return shared->now.load(std::memory_order_relaxed); }

// Before the end this is a shared empty vector, so the body is never exposed while another thread
// appends to it. TakeData empties the vector referred to here.
const std::vector<std::uint8_t>& WebRequest::data() const {
    static const std::vector<std::uint8_t> none;
    return isDone() ? shared->body : none;
}
// Copies the bytes as they are, with no character set conversion.
std::string WebRequest::text() const {
    const auto& bytes = data();
    return std::string(bytes.begin(), bytes.end());
}
std::vector<std::uint8_t> WebRequest::TakeData() {
    if (!isDone()) return {};
    return std::move(shared->body);
}

// Applies to requests sent from now on; Send has already copied the earlier path into the others.
void WebRequest::SetDefaultCaFile(std::string path) {
    std::lock_guard lock(defaultCaMutex);
    defaultCa = std::move(path);
}
std::string WebRequest::defaultCaFile() {
    std::lock_guard lock(defaultCaMutex);
    return defaultCa;
}

bool WebRequest::IsAllowedUrl(std::string_view url) { return IsHttps(url) || !LocalPath(url).empty(); }

int WebRequest::activeCount() { return active.load(); }

}  // namespace Engine
