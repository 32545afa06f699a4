#pragma once
// WebRequest: the engine's web request. HEAD or GET of an HTTPS URL, or of a file of the
// application's own folders (a path, or a file:// URL: the streaming-assets folder is read this
// way). Every other scheme (plain http among them) is refused without sending anything: the
// request finishes at once as a connection error. Certificates are always validated (peer and
// host name); a private server is trusted through a CA file (SetDefaultCaFile, or `caFile` per
// request), which replaces the system's CA list for that request but never turns checking off.
//
// Transfers run on a few background threads, each driving a libcurl multi handle (connections are
// reused across the requests of a thread), so the frame loop never waits for the network and
// several large bodies are taken in (decrypted, hashed, written) side by side. Progress, the done
// flag and the figures may be read at any time on the main thread; the response (text, bytes,
// headers) once done. Send returns an operation whose awaiters resume on the main thread.
//
// Ownership: the caller owns the request (shared_ptr from Get/Head). Dispose, or dropping the
// last reference, aborts a transfer still running; the background thread keeps what it needs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <corvane/platform/AsyncOperation.h>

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

/// Why a request failed, for a caller that explains it (error() has the readable text).
enum class WebFailure : std::uint8_t {
    None,
    Refused,      // not an allowed URL: nothing was sent
    Unreachable,  // connection refused, host unknown, network down
    Tls,          // TLS handshake or certificate verification failed
    TimedOut,     // the whole-request time-out passed
    Stalled,      // no byte for stallSeconds
    TooSlow,      // under lowSpeedBytesPerSecond for lowSpeedSeconds
    HttpStatus,   // an answer with an error status (responseCode())
    TooLarge,     // more than maxBytes
    Rejected,     // the body sink refused the answer or a piece of it (its reason)
    Cut,          // the connection closed or broke before the whole body came
    Aborted,      // Abort or Dispose
    Other,
};

/// What the last answer (after redirects) said about its body.
struct WebResponseInfo {
    long status = 0;
    std::string etag;
    /// First byte of a 206 answer's Content-Range.
    std::optional<std::uint64_t> rangeStart;
    /// Content-Length of the answer (of the part, for a 206).
    std::optional<std::uint64_t> contentLength;
};

/// Takes a body as it arrives instead of the request keeping it (no whole-body buffer). Called on
/// a background thread, one call at a time; must not block for long.
class WebBodySink {
public:
    virtual ~WebBodySink() = default;
    /// Once per request, before the first byte of a successful (2xx) answer, or at its end when it
    /// has no body. False aborts the transfer as Rejected with `reason`.
    virtual bool Begin(const WebResponseInfo& info, std::string& reason) = 0;
    /// Each piece of the body in order. False aborts the transfer as Rejected with `reason`.
    virtual bool Write(std::span<const std::uint8_t> bytes, std::string& reason) = 0;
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
    /// Largest body accepted (0: no limit); a larger one fails as a data-processing error as soon
    /// as it is exceeded (or at once when the announced length exceeds it).
    std::uint64_t maxBytes = 0;
    /// Seconds without a byte after which the transfer is given up (connecting included; 0: none).
    int stallSeconds = 0;
    /// Given up when fewer than lowSpeedBytesPerSecond arrive per second on average over each
    /// lowSpeedSeconds (0: none).
    std::uint64_t lowSpeedBytesPerSecond = 0;
    int lowSpeedSeconds = 0;
    /// Asks only for the body from this byte on (Range: bytes=N-), and, with ifRange, only while
    /// the server's entity still has that ETag (If-Range); a server that sends the whole body
    /// instead answers 200, which the sink sees in Begin. Set before Send.
    std::uint64_t rangeFrom = 0;
    std::string ifRange;
    /// Receives the body instead of data() (which stays empty). Set before Send.
    std::shared_ptr<WebBodySink> sink;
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
    /// A readable English reason for a failure (empty on success).
    [[nodiscard]] std::string error() const;
    [[nodiscard]] WebFailure failure() const;
    /// Headers of the last answer (valid once done).
    [[nodiscard]] WebResponseInfo response() const;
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
    /// Requests currently running on the background threads.
    [[nodiscard]] static int activeCount();

private:
    WebRequest(std::string url, std::string method);

    std::string requestUrl;
    std::string requestMethod;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<AsyncOperation<void>> sent;
};

}  // namespace Engine
