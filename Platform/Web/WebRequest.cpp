// WebRequest: libcurl multi transfers on a few background threads; local files on a worker.
#include <corvane/platform/Web/WebRequest.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <corvane/platform/IO/File.h>
#include <corvane/platform/Worker.h>

namespace Engine {

// State shared by the request (main thread) and the thread that carries it out. The body and the
// outcome are written by that thread before `done` is set, and read by the main thread after.
struct WebRequest::Shared {
    // This field and those down to sink are copies made by Send before the request is handed over,
    // so the carrying thread reads them without a lock and later changes to the request's own
    // fields have no effect.
    std::string url;
    bool head = false;
    // Zero or less sets no limit on the whole transfer.
    int timeoutSeconds = 0;
    std::string caFile;
    // Zero means no limit. Otherwise it is checked against the announced length and again against
    // the bytes that really arrive.
    std::uint64_t maxBytes = 0;
    // Used twice for network transfers: as the connect timeout and as the longest gap without a
    // new byte. Zero or less turns both off.
    int stallSeconds = 0;
    // The speed check runs when both this and lowSpeedSeconds are above zero.
    std::uint64_t lowSpeedBytesPerSecond = 0;
    int lowSpeedSeconds = 0;
    std::uint64_t rangeFrom = 0;
    // Sent as If-Range together with a nonzero rangeFrom; without a range it is ignored.
    std::string ifRange;
    std::shared_ptr<WebBodySink> sink;
    void* thread = nullptr;  // the WebThread carrying it

    std::atomic<bool> done{false};
    std::atomic<bool> abortRequested{false};
    // Progress counters, written by the carrying thread and read at any time by the request. They
    // are separate atomics, so a reader may see one updated before the other.
    std::atomic<std::uint64_t> now{0};
    std::atomic<std::uint64_t> total{0};

    mutable std::mutex mutex;  // guards the outcome below
    WebRequestResult result = WebRequestResult::InProgress;
    WebFailure failure = WebFailure::None;
    long status = 0;
    std::string error;
    std::vector<std::uint8_t> body;
    // curl writes its detail text here during the transfer, so this object must outlive the easy
    // handle; the Running entry's shared pointer sees to that.
    char curlError[CURL_ERROR_SIZE] = {};

    // Background thread only while running.
    WebResponseInfo response;
    // Set once the sink's Begin has been tried, whether it accepted or not.
    bool begun = false;
    std::uint64_t received = 0;  // body bytes of the current answer
    WebFailure stopped = WebFailure::None;  // why a callback stopped the transfer
    std::string stopReason;
    std::chrono::steady_clock::time_point lastByte;
    // Start of the current low-speed window; windowBytes counts what arrived since then.
    std::chrono::steady_clock::time_point windowStart;
    std::uint64_t windowBytes = 0;
    // The last download count curl reported; the difference to the next report is what gets added
    // to windowBytes.
    std::uint64_t seenBytes = 0;

    AsyncOperation<void> operation;
    WebRequest::FinishedHook onFinished;

    // Publishes the outcome in a fixed order: result fields under the lock, then the hook, then
    // done, then the operation. Whoever waits on the operation therefore finds isDone() true.
    // While the hook runs, result() can already give the final value although isDone() is still
    // false. The hook runs on the thread that calls this, which for a refused URL is the one that
    // called Send.
    void Finish(WebRequestResult outcome, long code, std::string reason, WebFailure why = WebFailure::None) {
        {
            std::lock_guard lock(mutex);
            result = outcome;
            // A success clears any cause, and a failure without one becomes Other, so failure() is
            // None after completion just when the request succeeded.
            failure = outcome == WebRequestResult::Success ? WebFailure::None
                      : why != WebFailure::None             ? why
                                                            : WebFailure::Other;
            status = code;
            error = std::move(reason);
        }
        // Before `done`: the main thread reads the body only after that.
        if (auto hook = std::move(onFinished)) hook(outcome, body);
        // The release store pairs with the acquire load in isDone(), which makes the unlocked
        // writes to body and response visible to a thread that sees true.
        done.store(true, std::memory_order_release);
        operation.Complete();
    }
};

namespace {

std::mutex defaultCaMutex;
std::string defaultCa;
// Network transfers submitted and not yet over. Send raises it and WebThread lowers it; local
// files and refused URLs are not counted.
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
    // In "C:\a" the colon is at index 1, so it counts as a path; in "ftp:" it is at 3 and the
    // check goes on.
    if (colon == std::string_view::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // A character not allowed in a scheme means the colon belongs to a path, as in "my
        // dir/a:b", where the blank ends the test.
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

// Parses the decimal number at the front of `text` (after blanks).
std::optional<std::uint64_t> Number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The readable cause of a failed transfer, from curl's code and its detail text.
std::pair<WebFailure, std::string> Explain(CURLcode code, const char* detail, const std::string& url) {
    // curl may leave the detail buffer empty; then no brackets are added.
    const std::string more = detail && *detail ? std::string(" (") + detail + ")" : std::string();
    // Groups curl's many codes into the few causes a caller can act on. Codes not listed become
    // Other with curl's general text.
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return {WebFailure::Unreachable, "connection refused or unreachable" + more};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {WebFailure::Unreachable, "cannot resolve the host of " + url + more};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
            return {WebFailure::Tls, "TLS verification failed" + more};
        case CURLE_OPERATION_TIMEDOUT:
            return {WebFailure::TimedOut, "timed out" + more};
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
            return {WebFailure::Cut, "the connection broke before the whole answer came" + more};
        default:
            return {WebFailure::Other, std::string(curl_easy_strerror(code)) + more};
    }
}

// Bytes of an error page read before the transfer is ended.
constexpr std::uint64_t ErrorPageBytes = 64 * 1024;

// A background thread that drives network transfers through one multi handle.
class WebThread {
public:
    /// The thread with the fewest transfers (a few threads, started on first use).
    static WebThread& Pick() {
        // The static initialiser runs once, even with concurrent callers, so curl_global_init is
        // finished before the first worker touches curl.
        static std::vector<std::unique_ptr<WebThread>> threads = [] {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
            // With 2 cores two threads are made, with 8 cores four.
            const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            std::vector<std::unique_ptr<WebThread>> made;
            for (unsigned i = 0; i < std::min(4u, cores); ++i) made.push_back(std::unique_ptr<WebThread>(new WebThread()));
            return made;
        }();
        // The comparison below is strict, so on equal load the earliest thread wins.
        WebThread* best = threads.front().get();
        for (auto& thread : threads)
            if (thread->load.load() < best->load.load()) best = thread.get();
        return *best;
    }

    // Hands the request to the background thread without touching curl's transfer state, which
    // belongs to Run. The load is raised before queuing, so the next Pick already counts this
    // request.
    void Submit(std::shared_ptr<WebRequest::Shared> request) {
        request->thread = this;
        ++load;
        {
            std::lock_guard lock(mutex);
            pending.push_back(std::move(request));
        }
        // Ends a poll in progress, which could otherwise last up to a second before the new
        // request is started. curl allows this call from other threads.
        curl_multi_wakeup(multi);
    }
    void Wake() { curl_multi_wakeup(multi); }

    ~WebThread() {
        stop.store(true);
        curl_multi_wakeup(multi);
        // The worker must have ended before running and the multi handle are used here, as neither
        // has a lock.
        if (worker.joinable()) worker.join();
        for (auto& [easy, request] : running) {
            // An easy handle is detached before its cleanup, and the multi handle goes last, once
            // nothing is attached to it.
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi);
    }

private:
    WebThread() {
        // The multi handle must exist before the thread starts, since Run uses it at once. The
        // other members are already initialised when this body runs.
        multi = curl_multi_init();
        worker = std::thread([this] { Run(); });
    }

    // Keeps the first cause: a later one, such as an abort noticed after the size limit was hit,
    // does not replace it. WebThread::Finish then reports this cause instead of curl's generic
    // callback error.
    static void Stop(WebRequest::Shared* request, WebFailure why, std::string reason) {
        if (request->stopped != WebFailure::None) return;
        request->stopped = why;
        request->stopReason = std::move(reason);
    }

    // Calls the sink's Begin once, for a 2xx answer; false when the transfer must stop.
    static bool BeginSink(WebRequest::Shared* request) {
        // After a refusal begun is also true, so a further call would return true; Finish checks
        // stopped first and does not get that far.
        if (request->begun) return true;
        request->begun = true;
        std::string reason;
        // The sink sees the status and range start here, so it can tell a partial answer (206)
        // from a whole one (200) before any bytes arrive.
        if (request->sink && !request->sink->Begin(request->response, reason)) {
            Stop(request, WebFailure::Rejected, std::move(reason));
            return false;
        }
        return true;
    }

    // curl calls this with one complete header line at a time. Returning a number other than the
    // bytes given makes curl fail the transfer, which is how the size limit ends it early.
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* request = static_cast<WebRequest::Shared*>(user);
        const std::size_t bytes = size * count;
        const std::string_view line(data, bytes);
        // Gives the trimmed text after a header name, or nullopt for another header. Names are
        // passed in lower case with their colon, and trimming also drops the line's CR LF.
        auto value = [&](std::string_view name) -> std::optional<std::string_view> {
            if (line.size() <= name.size() || !StartsWithNoCase(line, name)) return std::nullopt;
            return Trim(line.substr(name.size()));
        };
        if (line.rfind("HTTP/", 0) == 0) {
            // A new answer (after a redirect or a 100): forget what the last one said.
            request->response = WebResponseInfo{};
            // The size limit and the error page limit apply to one answer, so bytes of a
            // redirect's page must not count towards the next.
            request->received = 0;
            const auto space = line.find(' ');
            // For "HTTP/1.1 206 Partial Content" the text after the first blank starts with 206.
            // An unreadable status stays as WebResponseInfo sets it.
            if (space != std::string_view::npos)
                if (auto status = Number(line.substr(space + 1))) request->response.status = static_cast<long>(*status);
        } else if (auto etag = value("etag:")) {
            request->response.etag = std::string(*etag);
        } else if (auto range = value("content-range:")) {
            // "bytes FIRST-LAST/TOTAL"
            if (StartsWithNoCase(*range, "bytes ")) request->response.rangeStart = Number(range->substr(6));
        } else if (auto length = value("content-length:")) {
            request->response.contentLength = Number(*length);
            // Refuses a 2xx answer by its announced length, before its body is read. OnBody
            // repeats the check because the length may be absent. Lengths of redirects and error
            // pages are ignored, as those bodies are not kept.
            if (request->maxBytes && request->response.contentLength && *request->response.contentLength > request->maxBytes &&
                request->response.status >= 200 && request->response.status < 300) {
                Stop(request, WebFailure::TooLarge,
                     "the body is larger than " + std::to_string(request->maxBytes) + " bytes");
                return 0;
            }
        }
        return bytes;
    }

    // Receives the body in pieces of varying size and passes them to the sink or appends them to
    // body. Any 2xx status counts as wanted content; other answers are read only up to
    // ErrorPageBytes.
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* request = static_cast<WebRequest::Shared*>(user);
        const std::size_t bytes = size * count;
        const long status = request->response.status;
        if (status < 200 || status >= 300) {
            // An error page is not kept, and only its start is read: the status says enough, and
            // a page that never ends would otherwise hold the transfer for ever.
            request->received += bytes;
            // A short error page runs to its end and is reported by Finish from the status; a
            // longer one is stopped here. Both end as ProtocolError with HttpStatus.
            if (request->received <= ErrorPageBytes) return bytes;
            Stop(request, WebFailure::HttpStatus, "the server answered HTTP " + std::to_string(status));
            return 0;
        }
        // Checked before the piece is stored: with a limit of 1000 and 900 received, a piece of
        // 100 passes and one of 101 stops the transfer.
        if (request->maxBytes && request->received + bytes > request->maxBytes) {
            Stop(request, WebFailure::TooLarge, "the body is larger than " + std::to_string(request->maxBytes) + " bytes");
            return 0;  // fails the transfer with a write error
        }
        request->received += bytes;
        if (request->sink) {
            // Begin must come before the first Write, and a refusal means that no bytes are
            // written.
            if (!BeginSink(request)) return 0;
            std::string reason;
            if (!request->sink->Write(std::span(reinterpret_cast<const std::uint8_t*>(data), bytes), reason)) {
                Stop(request, WebFailure::Rejected, std::move(reason));
                return 0;
            }
            return bytes;
        }
        // The announced length comes from the server, so the reservation is bound by maxBytes and
        // by 2 GiB; a larger body still arrives, growing as it goes.
        if (request->body.empty() && request->response.contentLength) {
            // Reserve once the size is known, so a large body is not copied as it grows.
            const auto wanted = *request->response.contentLength;
            if ((!request->maxBytes || wanted <= request->maxBytes) && wanted <= (std::uint64_t{1} << 31))
                request->body.reserve(static_cast<std::size_t>(wanted));
        }
        request->body.insert(request->body.end(), data, data + bytes);
        return bytes;
    }

    // curl calls this regularly even when no data flows, so aborts, stalls and low speed are all
    // detected here. A nonzero return ends the transfer.
    static int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* request = static_cast<WebRequest::Shared*>(user);
        // curl reports 0 while the size is unknown; total then keeps its earlier value.
        if (total > 0) request->total.store(static_cast<std::uint64_t>(total), std::memory_order_relaxed);
        request->now.store(static_cast<std::uint64_t>(now), std::memory_order_relaxed);
        if (request->abortRequested.load(std::memory_order_relaxed)) {
            Stop(request, WebFailure::Aborted, "aborted");
            return 1;
        }
        const auto clock = std::chrono::steady_clock::now();
        const auto seen = static_cast<std::uint64_t>(std::max<curl_off_t>(now, 0));
        if (seen != request->seenBytes) {
            // The count can fall back when a new answer begins after a redirect; such a step adds
            // nothing instead of wrapping round to a huge unsigned number.
            request->windowBytes += seen > request->seenBytes ? seen - request->seenBytes : 0;
            request->seenBytes = seen;
            request->lastByte = clock;
        }
        // lastByte is set in Start, so waiting for the first byte counts as a stall too.
        if (request->stallSeconds > 0 && clock - request->lastByte >= std::chrono::seconds(request->stallSeconds)) {
            Stop(request, WebFailure::Stalled, "stalled: no byte for " + std::to_string(request->stallSeconds) + " s");
            return 1;
        }
        if (request->lowSpeedBytesPerSecond > 0 && request->lowSpeedSeconds > 0 &&
            clock - request->windowStart >= std::chrono::seconds(request->lowSpeedSeconds)) {
            // Compares totals and not rates: at 1000 bytes/s over 10 s, a window with 9999 bytes
            // stops the transfer and one with 10000 starts the next window. A short pause is
            // therefore forgiven if the rest of the window makes up for it.
            if (request->windowBytes < request->lowSpeedBytesPerSecond * static_cast<std::uint64_t>(request->lowSpeedSeconds)) {
                Stop(request, WebFailure::TooSlow,
                     "too slow: under " + std::to_string(request->lowSpeedBytesPerSecond) + " bytes/s for " +
                         std::to_string(request->lowSpeedSeconds) + " s");
                return 1;
            }
            request->windowStart = clock;
            request->windowBytes = 0;
        }
        return 0;
    }

    // Runs on the background thread. It sets up an easy handle whose callbacks all receive the raw
    // Shared pointer; the entry in running keeps that object alive until Finish, even if the
    // WebRequest is destroyed.
    void Start(const std::shared_ptr<WebRequest::Shared>& request) {
        CURL* easy = curl_easy_init();
        if (!easy) {
            request->Finish(WebRequestResult::ConnectionError, 0, "cannot create a transfer");
            --active;
            --load;
            return;
        }
        // Both clocks start here and not in Send, so time spent in the queue does not count as a
        // stall or as low speed.
        request->lastByte = request->windowStart = std::chrono::steady_clock::now();
        curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85: protocol lists by name
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        // Redirects have their own protocol list; limiting it as well makes curl refuse a redirect
        // from https to http.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // With no file set, curl keeps its built-in certificate store.
        if (!request->caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request->caFile.c_str());
        if (request->timeoutSeconds > 0)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(request->timeoutSeconds));
        if (request->stallSeconds > 0)
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request->stallSeconds));
        // Keeps curl from using signals for timeouts, which is needed when transfers run in
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Corvane");
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->curlError);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
        if (request->head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        // An open-ended range: a rangeFrom of 500 gives "500-", meaning everything from byte 500
        // on. Zero sends no range.
        const std::string range = request->rangeFrom ? std::to_string(request->rangeFrom) + "-" : std::string();
        if (!range.empty()) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());  // copied by curl
        // Unlike string options, curl does not copy this list, so it is stored in Running and
        // freed in Finish.
        curl_slist* headers = nullptr;
        if (!range.empty() && !request->ifRange.empty())
            headers = curl_slist_append(headers, ("If-Range: " + request->ifRange).c_str());
        if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebThread::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebThread::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
        // Progress reports are off by default; without this line OnProgress would not be called
        // and aborts would go unnoticed.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebThread::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request.get());
        // Registered before curl gets the handle, so Finish can find the request however soon the
        // transfer ends.
        running.emplace(easy, Running{request, headers});
        curl_multi_add_handle(multi, easy);
    }

    // Ends one transfer: releases curl's side, lowers the counters, then picks the outcome. The
    // causes noted by Stop come first, then the HTTP status, then curl's own error.
    void Finish(CURL* easy, CURLcode code) {
        auto it = running.find(easy);
        if (it == running.end()) return;
        // Copied out of the map because the erase below drops the entry's reference, possibly the
        // last one.
        auto request = it->second.request;
        curl_slist_free_all(it->second.headers);
        running.erase(it);
        long status = 0;
        // The status must be read before the handle is cleaned up.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        --active;
        --load;
        if (request->stopped != WebFailure::None) {
            // A body over the limit is a data error and an endless error page a protocol error;
            // aborts, stalls, low speed and a sink's refusal count as connection errors.
            const auto result = request->stopped == WebFailure::TooLarge     ? WebRequestResult::DataProcessingError
                                : request->stopped == WebFailure::HttpStatus ? WebRequestResult::ProtocolError
                                                                             : WebRequestResult::ConnectionError;
            request->Finish(result, status, request->stopReason, request->stopped);
            return;
        }
        if (code == CURLE_OK) {
            if (status >= 200 && status < 300) {
                // A HEAD request or an empty body does not reach OnBody, so Begin is called here;
                // otherwise the sink would not learn of a successful empty answer.
                if (!BeginSink(request.get())) {
                    request->Finish(WebRequestResult::ConnectionError, status, request->stopReason, request->stopped);
                    return;
                }
                request->Finish(WebRequestResult::Success, status, {});
            } else {
                request->Finish(WebRequestResult::ProtocolError, status,
                                "the server answered HTTP " + std::to_string(status), WebFailure::HttpStatus);
            }
            return;
        }
        auto [why, reason] = Explain(code, request->curlError, request->url);
        request->Finish(WebRequestResult::ConnectionError, status, std::move(reason), why);
    }

    // Each round takes new requests, lets curl move data, reports finished transfers and then
    // sleeps in poll. The callbacks run inside curl_multi_perform, so the fields marked for the
    // background thread need no lock.
    void Run() {
        while (!stop.load()) {
            std::vector<std::shared_ptr<WebRequest::Shared>> starting;
            {
                std::lock_guard lock(mutex);
                // Swapping keeps the lock short, so Submit does not wait while transfers are set
                // up.
                starting.swap(pending);
            }
            for (auto& request : starting) Start(request);
            int still = 0;
            curl_multi_perform(multi, &still);
            int queued = 0;
            // The message is owned by curl and becomes invalid once its handle is removed, so
            // Finish is given copies of the handle and the result code.
            while (CURLMsg* message = curl_multi_info_read(multi, &queued))
                if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
            // Aborts and stalls are noticed by the progress callback, which curl calls at least
            // once a second; waking up this often keeps them prompt.
            curl_multi_poll(multi, nullptr, 0, running.empty() ? 1000 : 100, nullptr);
        }
    }

    struct Running {
        std::shared_ptr<WebRequest::Shared> request;
        curl_slist* headers = nullptr;
    };

    CURLM* multi = nullptr;
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<int> load{0};
    std::mutex mutex;
    std::vector<std::shared_ptr<WebRequest::Shared>> pending;
    std::map<CURL*, Running> running;  // background thread only
};

// Carries out a file request on a worker. An abort is noticed only here at the start; once reading
// has begun, the request runs to its end. There is no HTTP status, so the code is 0 even on
// success.
void ReadLocal(const std::shared_ptr<WebRequest::Shared>& request, const std::string& path) {
    if (request->abortRequested.load()) {
        request->Finish(WebRequestResult::ConnectionError, 0, "aborted", WebFailure::Aborted);
        return;
    }
    if (request->head) {
        // A HEAD request checks only that the file exists and does not call the sink.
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
    if (request->maxBytes && bytes->size() > request->maxBytes) {
        request->Finish(WebRequestResult::DataProcessingError, 0,
                        "the body is larger than " + std::to_string(request->maxBytes) + " bytes", WebFailure::TooLarge);
        return;
    }
    request->total.store(bytes->size());
    request->now.store(bytes->size());
    if (request->sink) {
        std::string reason;
        WebResponseInfo info;
        info.contentLength = bytes->size();
        // The sink gets the whole file in a single Write, which also happens for an empty file; a
        // refusal by Begin skips it.
        if (!request->sink->Begin(info, reason) || !request->sink->Write(*bytes, reason)) {
            request->Finish(WebRequestResult::ConnectionError, 0, reason, WebFailure::Rejected);
            return;
        }
    } else {
        std::lock_guard lock(request->mutex);
        request->body = std::move(*bytes);
    }
    request->Finish(WebRequestResult::Success, 0, {});
}

}  // namespace

WebRequest::WebRequest(std::string url, std::string method)
    : requestUrl(std::move(url)), requestMethod(std::move(method)), shared(std::make_shared<Shared>()) {}

// Does not wait for the transfer. The carrying thread holds its own reference to Shared, so it can
// finish after this object is gone.
WebRequest::~WebRequest() { Abort(); }

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), "GET"));
}
std::shared_ptr<WebRequest> WebRequest::Head(std::string url) {
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), "HEAD"));
}

AsyncOperation<void> WebRequest::Send() {
    // A request is sent once; a further call returns the same operation and starts nothing.
    if (sent) return *sent;
    sent = std::make_unique<AsyncOperation<void>>(shared->operation);
    shared->url = requestUrl;
    shared->head = requestMethod == "HEAD";
    shared->timeoutSeconds = timeout;
    shared->caFile = caFile.empty() ? defaultCaFile() : caFile;
    shared->maxBytes = maxBytes;
    shared->stallSeconds = stallSeconds;
    shared->lowSpeedBytesPerSecond = lowSpeedBytesPerSecond;
    shared->lowSpeedSeconds = lowSpeedSeconds;
    shared->rangeFrom = rangeFrom;
    shared->ifRange = ifRange;
    shared->sink = sink;
    // The settings and the hook must be in place before the hand-over below, since the other
    // thread may finish the request before Send returns.
    shared->onFinished = std::move(onFinished);
    if (IsHttps(requestUrl)) {
        // Raised before Submit, because the background thread may lower it again at once.
        ++active;
        WebThread::Pick().Submit(shared);
    } else if (std::string path = LocalPath(requestUrl); !path.empty()) {
        Worker::Enqueue([request = shared, path = std::move(path)] { ReadLocal(request, path); });
    } else {
        // Never sent: only HTTPS leaves the device.
        shared->Finish(WebRequestResult::ConnectionError, 0,
                       "refused: only https:// URLs are requested (" + requestUrl + ")", WebFailure::Refused);
    }
    return *sent;
}

// Only asks for the end: the request stays in progress until the carrying thread sees the flag and
// calls Finish. Before Send or after completion it does nothing.
void WebRequest::Abort() {
    if (!sent || shared->done.load()) return;
    shared->abortRequested.store(true);
    // Cuts the poll short so that the flag is seen sooner. Local files have no WebThread and check
    // the flag in ReadLocal.
    if (IsHttps(requestUrl) && shared->thread) static_cast<WebThread*>(shared->thread)->Wake();
}

bool WebRequest::isDone() const { return shared->done.load(std::memory_order_acquire); }

// InProgress until the outcome is written. The lock is needed since this may be called while
// Finish runs on another thread.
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
WebFailure WebRequest::failure() const {
    std::lock_guard lock(shared->mutex);
    return shared->failure;
}
WebResponseInfo WebRequest::response() const {
    // The response is filled without a lock during the transfer, so it may be read only once done
    // is set; until then an empty one is returned.
    if (!isDone()) return {};
    return shared->response;
}

float WebRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    const auto total = shared->total.load(std::memory_order_relaxed);
    if (total == 0) return 0.0f;
    const auto now = shared->now.load(std::memory_order_relaxed);
    // 50 of 200 bytes gives 0.25. The cap is needed because total can be left over from an
    // earlier, smaller answer when the current one gives no size.
    return std::min(1.0f, static_cast<float>(static_cast<double>(now) / static_cast<double>(total)));
}
std::uint64_t WebRequest::downloadedBytes() const { return shared->now.load(std::memory_order_relaxed); }

// Returns a reference into the shared state, empty until the request is done. It is also empty
// when a sink took the bytes; after TakeData the same vector has lost its contents.
const std::vector<std::uint8_t>& WebRequest::data() const {
    static const std::vector<std::uint8_t> none;
    return isDone() ? shared->body : none;
}
std::string WebRequest::text() const {
    const auto& bytes = data();
    return std::string(bytes.begin(), bytes.end());
}
// Moves the body out without copying, so a second call, data() or text() then gives nothing. A
// call before completion leaves the body untouched.
std::vector<std::uint8_t> WebRequest::TakeData() {
    if (!isDone()) return {};
    return std::move(shared->body);
}

// Affects requests sent afterwards, as Send copies the path; one with its own caFile ignores it.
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
