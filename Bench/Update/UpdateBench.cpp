// corvane-update-bench: the resource update downloading 20 bundles of 10 MB from corvane-assets
// on loopback, against curl fetching the same files from the same server in the same run (each
// writing the files into a folder of the same disk), and the frame loop's frame time while the
// update runs against the same loop idle. A program printing ratios, not a test.
//   corvane-update-bench [--bundles N] [--megabytes M | --kilobytes K] [--rounds R]
// Prints "ratio update download/curl = x" (curl time / update time: above 1 the update is
// faster) and "ratio frame p99 downloading/idle = x".
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <corvane/framework/BaseKit/Bundle.h>
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/RequestManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/Log.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes the samples by value, so sorting leaves the caller's frame order alone. The rank is
// rounded to the nearest sample with no interpolation: for 300 values and p = 0.99, 0.99 * 299 +
// 0.5 = 296.51 picks index 296. No samples give 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// corvane-assets as a child that dies with this program.
struct Server {
    pid_t pid = -1;
    std::string url;
    std::string ca;
    Server(const std::string& program, const std::string& root, const std::string& certs) {
        const std::string log = certs + "/server.log";
        std::filesystem::create_directories(certs);
        pid = fork();
        if (pid == 0) {
            // The death signal survives execl, so the child also goes when this program leaves
            // through std::exit, which does not run the destructor of the Server in main.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            std::freopen(log.c_str(), "w", stdout);
            execl(program.c_str(), program.c_str(), "serve", root.c_str(), "--port", "0", "--certs", certs.c_str(),
                  "--quiet", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stdio buffers the
            // child inherited from the parent.
            _exit(127);
        }
        ca = certs + "/ca.pem";
        // Polls the log the child writes its stdout to, since the port is not known beforehand: at
        // most 600 waits of 50 ms, 30 seconds in all. A missing log or an address not yet written
        // just means another turn.
        for (int i = 0; i < 600 && url.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            auto text = Engine::File::ReadAllText(log);
            if (!text) continue;
            const auto at = text->find("https://127.0.0.1:");
            if (at == std::string::npos) continue;
            const auto end = text->find('/', at + 8);
            if (end != std::string::npos) url = text->substr(at, end - at);
        }
        if (url.empty()) {
            std::fprintf(stderr, "corvane-assets did not start\n");
            std::exit(1);
        }
    }
    ~Server() {
        kill(pid, SIGTERM);
        // Waiting for the child to end means the server no longer uses its folders when main
        // deletes them.
        waitpid(pid, nullptr, 0);
    }
};

// One update into an empty persistent folder, with the frame loop at 60 frames per second.
struct UpdateRun {
    double seconds = 0.0;
    bool ok = false;
    std::vector<double> frameMs;
    // Milliseconds from the start to each step the update reports (its log lines and callbacks).
    double remoteParsed = 0.0, localParsed = 0.0, loadStart = 0.0, lastBundle = 0.0;
};

UpdateRun RunUpdate(const std::string& persistent) {
    std::filesystem::remove_all(persistent);
    std::filesystem::create_directories(persistent);
    Engine::Application::SetPersistentFolder(persistent);
    auto* request = Corvane::GlobalManager::Request();
    UpdateRun run;
    bool done = false;
    auto start = Clock::now();
    Clock::time_point end;
    const auto since = [&] { return Seconds(Clock::now() - start) * 1000.0; };
    // The update ends when it reports so, not when the loop below next looks.
    request->OnLoadComplete.Add({&run, [&](bool ok) {
                                     end = Clock::now();
                                     run.ok = ok;
                                     done = true;
                                 }});
    request->OnLoadStart.Add({&run, [&](int) { run.loadStart = since(); }});
    request->OnLoadUpdate.Add({&run, [&](std::string, float value) {
                                   if (value >= 1.0f) run.lastBundle = since();
                               }});
    const int listener = Engine::Log::AddListener([&](const std::string& text, const std::string&, Engine::LogLevel) {
        if (text == "解析远端对比文件完成") run.remoteParsed = since();
        if (text == "解析本地对比文件完成") run.localParsed = since();
    });
    start = Clock::now();
    (void)request->UpdateAssetBundles();
    const auto frame = std::chrono::microseconds(1000000 / 60);
    auto next = start;
    auto last = start;
    while (!done && Clock::now() - start < std::chrono::minutes(5)) {
        Engine::FrameLoop::RunFrame();
        const auto now = Clock::now();
        run.frameMs.push_back(Seconds(now - last) * 1000.0);
        last = now;
        next += frame;
        std::this_thread::sleep_until(next);
    }
    run.seconds = Seconds((done ? end : Clock::now()) - start);
    Engine::Log::RemoveListener(listener);
    request->OnDisable();
    return run;
}

// Paces and measures exactly as RunUpdate does; change both together, or the frame time ratio
// compares two different things.
std::vector<double> RunIdle(int frames) {
    std::vector<double> frameMs;
    const auto frame = std::chrono::microseconds(1000000 / 60);
    auto next = Clock::now();
    auto last = next;
    for (int i = 0; i < frames; ++i) {
        Engine::FrameLoop::RunFrame();
        const auto now = Clock::now();
        frameMs.push_back(Seconds(now - last) * 1000.0);
        last = now;
        next += frame;
        std::this_thread::sleep_until(next);
    }
    return frameMs;
}

// How curl is asked to fetch: one transfer after the other on one reused connection (what a
// script would do), or DOWNLOAD_AHEAD at a time like the update; and whether the files it wrote
// are then flushed to the disk (fdatasync each, as the update does before it installs).
struct CurlMode {
    bool parallel = false;
    bool flush = false;
};

double RunCurl(const Server& server, const std::vector<std::string>& names, const std::string& folder,
               CurlMode mode = {}) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // --no-progress-meter: curl's parallel mode draws its meter even with -s.
    std::string command = "curl -sf --no-progress-meter --cacert '" + server.ca + "'";
    if (mode.parallel)
        command += " --parallel --parallel-immediate --parallel-max " +
                   std::to_string(Corvane::Core::RequestManager::DOWNLOAD_AHEAD);
    for (const auto& name : names)
        command += " -o '" + folder + "/" + name + "' '" + server.url + "/Linux/" + name + "'";
    if (mode.flush) command += " && sync --data '" + folder + "'/*";
    const auto start = Clock::now();
    const int rc = std::system(command.c_str());
    const double seconds = Seconds(Clock::now() - start);
    if (rc != 0) {
        std::fprintf(stderr, "curl failed (%d)\n", rc);
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int bundles = 20;
    int megabytes = 10;
    int kilobytes = 0;  // when set, the bundle size in KiB instead
    int rounds = 3;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h" || i + 1 >= argc) {
            std::printf("usage: %s [--bundles N] [--megabytes M | --kilobytes K] [--rounds R]\n", argv[0]);
            return option == "--help" || option == "-h" ? 0 : 2;
        }
        const int value = std::atoi(argv[i + 1]);
        if (option == "--bundles") bundles = std::max(1, value);
        if (option == "--megabytes") megabytes = std::max(1, value);
        if (option == "--rounds") rounds = std::max(1, value);
        if (option == "--kilobytes") kilobytes = std::max(1, value);
    }
    char pattern[] = "/var/tmp/corvane-update-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string work = pattern;

    // Incompressible bundles (a fixed seed) and the asset info that lists them.
    std::filesystem::create_directories(work + "/www/Linux");
    std::vector<std::string> names;
    nlohmann::json value = nlohmann::json::array();
    std::mt19937_64 random(7);
    for (int b = 0; b < bundles; ++b) {
        std::vector<std::uint8_t> bytes(kilobytes ? static_cast<std::size_t>(kilobytes) << 10
                                                  : static_cast<std::size_t>(megabytes) << 20);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t word = random();
            std::memcpy(bytes.data() + i, &word, 8);
        }
        const std::string name = "bundle" + std::to_string(b);
        Engine::File::WriteAtomic(work + "/www/Linux/" + name, bytes);
        value.push_back(
            {{"code", Corvane::Bundle::ContentCode(bytes)}, {"name", name}, {"size", std::to_string(bytes.size())}});
        names.push_back(name);
    }
    Engine::File::WriteAtomic(work + "/www/Linux/AssetBundleInfo.json", nlohmann::json{{"value", value}}.dump());

    {
        Server server(CORVANE_ASSETS_PROGRAM, work + "/www", work + "/certs");
        Engine::Log::SetEcho(false);
        Corvane::FrameworkBoot::Boot();
        auto* settings = Corvane::SettingManager::Instance();
        settings->platform = Corvane::AssetPlatform::Linux;
        settings->remotePath = server.url;
        settings->remoteCaFile = server.ca;

        const double totalMB =
            static_cast<double>(bundles) * (kilobytes ? kilobytes / 1024.0 : static_cast<double>(megabytes)) * 1.048576;
        std::printf("%d bundles of %d %s (%.0f MB) from %s\n", bundles, kilobytes ? kilobytes : megabytes,
                    kilobytes ? "KiB" : "MiB", totalMB, server.url.c_str());
        RunCurl(server, {names.front()}, work + "/curl");  // warm-up: page cache, first handshake
        // The reference as it always was (one after the other, not flushed), then the variants.
        const CurlMode modes[] = {{false, false}, {false, true}, {true, false}, {true, true}};
        const char* modeNames[] = {"one at a time", "one at a time, flushed", "parallel", "parallel, flushed"};
        double bestCurls[4] = {1e9, 1e9, 1e9, 1e9};
        double bestUpdate = 1e9;
        std::vector<double> downloading;
        for (int round = 0; round < rounds; ++round) {
            double curls[4];
            for (int m = 0; m < 4; ++m) {
                curls[m] = RunCurl(server, names, work + "/curl", modes[m]);
                bestCurls[m] = std::min(bestCurls[m], curls[m]);
            }
            const double curl = curls[0];
            UpdateRun update = RunUpdate(work + "/persistent");
            if (!update.ok) {
                std::fprintf(stderr, "the update failed\n");
                return 1;
            }
            std::printf("round %d: curl %.3f s (%.0f MB/s), update %.3f s (%.0f MB/s), %zu frames\n", round + 1, curl,
                        totalMB / curl, update.seconds, totalMB / update.seconds, update.frameMs.size());
            std::printf("  update at ms: remote info parsed %.1f, local %.1f, downloads start %.1f, last bundle "
                        "reported %.1f, complete %.1f\n",
                        update.remoteParsed, update.localParsed, update.loadStart, update.lastBundle,
                        update.seconds * 1000.0);
            std::printf("  curl %s %.3f s, %s %.3f s, %s %.3f s\n", modeNames[1], curls[1], modeNames[2], curls[2],
                        modeNames[3], curls[3]);
            bestUpdate = std::min(bestUpdate, update.seconds);
            downloading.insert(downloading.end(), update.frameMs.begin(), update.frameMs.end());
        }
        const std::vector<double> idle = RunIdle(static_cast<int>(std::max<std::size_t>(downloading.size(), 300)));
        const double p99Down = Percentile(downloading, 0.99);
        const double p99Idle = Percentile(idle, 0.99);
        std::printf("frame p99: downloading %.2f ms, idle %.2f ms (p50 %.2f / %.2f ms)\n", p99Down, p99Idle,
                    Percentile(downloading, 0.5), Percentile(idle, 0.5));
        std::printf("ratio update download/curl = %.3f\n", bestCurls[0] / bestUpdate);
        for (int m = 1; m < 4; ++m)
            std::printf("ratio update download/curl %s = %.3f\n", modeNames[m], bestCurls[m] / bestUpdate);
        std::printf("ratio frame p99 downloading/idle = %.3f\n", p99Down / p99Idle);
        Corvane::FrameworkBoot::Shutdown();
    }
    std::filesystem::remove_all(work);
    return 0;
}
