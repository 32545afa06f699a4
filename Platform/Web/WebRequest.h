#pragma once
// WebRequest: the engine's web request. HEAD or GET of an HTTPS URL, or of a file of the
// application's own folders (a path, or a file:// URL: the streaming-assets folder is read this
// way). Every other scheme (plain http among them) is refused without sending anything: the
// request finishes at once as a connection error. Certificates are always validated (peer and
// host name); a private server is trusted through a CA file (SetDefaultCaFile, or `caFile` per
// request), which replaces the system's CA list for that request but never turns checking off.
//
// Transfers run on one background thread that drives a libcurl multi handle (connections are
// reused across requests), so the frame loop never waits for the network. Progress, the done
// flag and the figures may be read at any time on the main thread; the response (text, bytes,
// headers) once done. Send returns an operation whose awaiters resume on the main thread.
//
// Ownership: the caller owns the request (shared_ptr from Get/Head). Dispose, or dropping the
// last reference, aborts a transfer still running; the background thread keeps what it needs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AsyncOperation.h"

namespace Engine {

enum class WebRequestResult : std::uint8_t {
    InProgress,
    Success,
    /// No answer: refused scheme, unreachable, time-out, TLS or certificate failure, cut transfer.
    ConnectionError,
    /// An answer with an error status (4xx, 5xx).
    ProtocolError,
    /// The answer could not be taken in (for example larger than maxBytes).
    DataProcessingError,
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    struct Shared;

    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> Head(std::string url);

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    /// Whole seconds before the request is given up (0: no limit). Set before Send.
    int timeout = 0;
    /// CA file for this request; empty: the default (SetDefaultCaFile), else the system's list.
    std::string caFile;
    /// Largest body accepted (0: no limit); a larger one fails as a data-processing error.
    std::uint64_t maxBytes = 0;
    /// Called once, on the thread that finished the transfer (not the main thread), with the
    /// outcome and the body, before the request counts as done: a way to hand a large body to a
    /// worker without waiting for a frame. It may move the body out (data() is then empty); it
    /// must not block. Set before Send.
    using FinishedHook = std::function<void(WebRequestResult result, std::vector<std::uint8_t>& body)>;
    FinishedHook onFinished;

    /// Starts the transfer (once; later calls return the same operation).
    AsyncOperation<void> Send();
    /// Aborts a running transfer (it finishes as a connection error "aborted").
    void Abort();
    /// Releases the request: aborts it if it still runs.
    void Dispose() { Abort(); }

    [[nodiscard]] const std::string& url() const { return requestUrl; }
    [[nodiscard]] const std::string& method() const { return requestMethod; }
    [[nodiscard]] bool isDone() const;
    [[nodiscard]] WebRequestResult result() const;
    [[nodiscard]] bool succeeded() const { return result() == WebRequestResult::Success; }
    /// HTTP status (0 before an answer and for files).
    [[nodiscard]] long responseCode() const;
    /// A readable reason for a failure (empty on success).
    [[nodiscard]] std::string error() const;
    /// 0..1 while downloading (0 while the size is unknown), 1 once done.
    [[nodiscard]] float downloadProgress() const;
    [[nodiscard]] std::uint64_t downloadedBytes() const;

    /// The body (valid once done).
    [[nodiscard]] const std::vector<std::uint8_t>& data() const;
    [[nodiscard]] std::string text() const;
    /// Moves the body out (the request keeps an empty one).
    std::vector<std::uint8_t> TakeData();

    /// CA file used by requests that name none (empty: the system's list).
    static void SetDefaultCaFile(std::string path);
    [[nodiscard]] static std::string defaultCaFile();
    /// Whether `url` would be sent: https:// or a local file.
    [[nodiscard]] static bool IsAllowedUrl(std::string_view url);
    /// Requests currently running on the background thread.
    [[nodiscard]] static int activeCount();

private:
    WebRequest(std::string url, std::string method);

    std::string requestUrl;
    std::string requestMethod;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<AsyncOperation<void>> sent;
};

}  // namespace Engine
