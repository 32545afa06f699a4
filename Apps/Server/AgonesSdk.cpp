/*
 * Turns flags set by the server's loop into HTTP requests to the sidecar. Ready, Alive and
 * Shutdown store what is wanted under `mutex` and signal `wake`; Run, on the worker thread, picks
 * what is due, sends it through Call and records the outcome in `figures`. The mutex is released
 * for the length of a request, so state can change during one and is compared again afterwards. A
 * shutdown request takes precedence over the other calls, and destruction joins the worker before
 * the curl handle goes.
 */
#include "Apps/Server/AgonesSdk.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Corvane::Apps {

namespace {

// libcurl writes a response body to stdout unless given a callback. Claiming fewer bytes than were
// offered would make the transfer fail, so the full size is returned.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

// Unset and empty both mean the default. The digits must reach the end of the text: "80x" stops at
// the x and is refused, as are 0 and 65536.
std::optional<std::uint16_t> AgonesSettings::PortFromEnvironment(std::string& error) {
    const char* text = std::getenv("AGONES_SDK_HTTP_PORT");
    if (!text || !*text) return std::uint16_t{9358};
    unsigned value = 0;
    const char* end = text + std::strlen(text);
    const auto [at, code] = std::from_chars(text, end, value);
    if (code != std::errc() || at != end || value == 0 || value > 65535) {
        error = std::string("AGONES_SDK_HTTP_PORT is not a port: \"") + text + "\"";
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// The thread starts last, when the handle and the other members it uses are already set.
AgonesSdk::AgonesSdk(AgonesSettings settings) : settings(std::move(settings)) {
    curl = curl_easy_init();
    worker = std::thread([this] { Run(); });
}

AgonesSdk::~AgonesSdk() {
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so the worker cannot miss it between testing its wait condition and
        // going to sleep.
        stopping = true;
    }
    wake.notify_all();
    worker.join();
    curl_easy_cleanup(static_cast<CURL*>(curl));
}

void AgonesSdk::Ready() {
    {
        std::lock_guard lock(mutex);
        readyWanted = true;
    }
    wake.notify_all();
}

// Wakes the worker only for a new count, so an ordinary frame costs one short lock. An empty
// `players` differs from any number, so a first count of 0 is sent too.
void AgonesSdk::Alive(std::size_t count) {
    bool changed = false;
    {
        std::lock_guard lock(mutex);
        lastAlive = Clock::now();
        changed = players != count;
        players = count;
    }
    if (changed) wake.notify_all();
}

// Waiting releases the mutex, which the worker needs to record the answer. After a time-out
// `shutdownWanted` stays set and the worker keeps trying until destruction. A negative wait counts
// as 0.
bool AgonesSdk::Shutdown(double waitSeconds) {
    std::unique_lock lock(mutex);
    shutdownWanted = true;
    wake.notify_all();
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, waitSeconds)));
    wake.wait_until(lock, deadline, [this] { return figures.shutdown; });
    return figures.shutdown;
}

AgonesSdk::Counts AgonesSdk::counts() const {
    std::lock_guard lock(mutex);
    return figures;
}

// With the defaults, failures 1 to 5 give 0.1, 0.2, 0.4, 0.8 and 1.0 s; the fifth doubling result,
// 1.6, is cut to the maximum. The loop ends once the maximum is reached, so a long series cannot
// overflow.
AgonesSdk::Clock::duration AgonesSdk::Backoff(int failures) const {
    double pause = settings.retryMinSeconds;
    for (int i = 1; i < failures && pause < settings.retryMaxSeconds; ++i) pause *= 2;
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::min(pause, settings.retryMaxSeconds)));
}

void AgonesSdk::Run() {
    const auto healthInterval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.healthIntervalSeconds));
    auto healthNext = Clock::now();
    auto readyNext = healthNext, labelNext = healthNext, shutdownNext = healthNext;
    int readyFailures = 0, labelFailures = 0, shutdownFailures = 0, healthFailures = 0;
    // While the loop has not reported in, look again soon: the first ping follows its first frame.
    const auto aliveRecheck = std::min<Clock::duration>(healthInterval, std::chrono::milliseconds(100));

    std::unique_lock lock(mutex);
    // Runs `call` with the lock released; counts a failure, logs the first one of a series.
    auto attempt = [&](const char* method, const std::string& path, const std::string& body, int& failures) {
        // Alive takes the same mutex every frame; holding it during a request would stall the main
        // loop for up to the request time-out.
        lock.unlock();
        const bool ok = Call(method, path, body);
        lock.lock();
        if (ok) {
            if (failures > 0)
                std::fprintf(stderr, "agones: %s %s accepted after %d retries\n", method, path.c_str(), failures);
            failures = 0;
        } else {
            ++figures.failures;
            if (failures == 0)
                std::fprintf(stderr, "agones: %s %s: no answer from the SDK sidecar on port %u, retrying\n", method,
                             path.c_str(), static_cast<unsigned>(settings.port));
            ++failures;
        }
        return ok;
    };

    while (!stopping) {
        auto now = Clock::now();
        if (shutdownWanted) {
            // The end: nothing else goes out any more.
            if (figures.shutdown) {
                // Only the destructor ends this wait.
                wake.wait(lock, [this] { return stopping; });
                break;
            }
            if (now >= shutdownNext) {
                if (attempt("POST", "/shutdown", "{}", shutdownFailures)) {
                    figures.shutdown = true;
                    wake.notify_all();
                    continue;
                }
                shutdownNext = Clock::now() + Backoff(shutdownFailures);
            }
            // Only `stopping` cuts the pause short; a notification from Alive must not bring the
            // retry forward.
            wake.wait_until(lock, shutdownNext, [this] { return stopping; });
            continue;
        }
        if (readyWanted && !figures.ready && now >= readyNext) {
            ++figures.readyCalls;
            if (attempt("POST", "/ready", "{}", readyFailures)) {
                figures.ready = true;
            } else {
                readyNext = Clock::now() + Backoff(readyFailures);
            }
        }
        if (players && players != playersSent && now >= labelNext) {
            // Copied because Alive may change `players` during the request. Recording the value
            // that was sent leaves a newer count visible as a difference, so the next pass sends
            // it.
            const std::size_t value = *players;
            const std::string body =
                "{\"key\":\"" + settings.playerLabel + "\",\"value\":\"" + std::to_string(value) + "\"}";
            if (attempt("PUT", "/metadata/label", body, labelFailures)) {
                playersSent = value;
                ++figures.labelsSent;
            } else {
                labelNext = Clock::now() + Backoff(labelFailures);
            }
        }
        // The calls above may have taken seconds, so the health check needs a fresh time.
        now = Clock::now();
        if (now >= healthNext) {
            // Only a loop that reported in since the last ping counts as healthy.
            const bool alive = lastAlive != Clock::time_point{} && now - lastAlive <= healthInterval;
            if (alive && attempt("POST", "/health", "{}", healthFailures)) ++figures.healthSent;
            // A refused ping is not hurried: the next one waits the full interval. Without a
            // recent Alive the loop looks again after at most 100 ms.
            healthNext = now + (alive ? healthInterval : aliveRecheck);
        }
        if (stopping || shutdownWanted) continue;
        auto next = healthNext;
        if (readyWanted && !figures.ready) next = std::min(next, readyNext);
        // Remembered before sleeping: a label already waiting for its retry must not satisfy the
        // wake condition, or its pause would be skipped and the loop would spin. `readyFailures ==
        // 0` below does the same for ready.
        const bool labelDue = players && players != playersSent;
        if (labelDue) next = std::min(next, labelNext);
        wake.wait_until(lock, next, [&] {
            return stopping || shutdownWanted || (readyWanted && !figures.ready && readyFailures == 0) ||
                   (!labelDue && players && players != playersSent);
        });
    }
}

// Without a handle each call counts as a failure and is retried like any other.
bool AgonesSdk::Call(const char* method, const std::string& path, const std::string& body) {
    auto* handle = static_cast<CURL*>(curl);
    if (!handle) return false;
    // Clears the options of the previous call but keeps its open connection for reuse.
    curl_easy_reset(handle);
    const std::string url = "http://localhost:" + std::to_string(settings.port) + path;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // The sidecar is on this host: plain HTTP, no proxy from the environment, no redirects.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which would be unsuitable in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, settings.requestTimeoutMs);
    // Replaces only the method word, so PUT sends its body through the same POSTFIELDS path as
    // POST.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer without copying, so `body` must outlive the perform call.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Discard);
    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    // An HTTP error such as 404 still yields CURLE_OK, so the status is tested as well.
    if (code == CURLE_OK) curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    return code == CURLE_OK && status >= 200 && status < 300;
}

}  // namespace Corvane::Apps
