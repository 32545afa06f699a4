// The screenshot routine: on the recording GUI with a given image, and in a real ImGui window
// under an X server of its own (Xvfb), read back from the frame buffer.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <corvane/debugger/Window/DebuggerWindow.h>
#include "DebuggerFixture.h"
#include <corvane/platform/Gui/Png.h>
#include <corvane/platform/IO/File.h>

namespace {

namespace fs = std::filesystem;
using Corvane::DebugHelper;

// A folder that lives as long as the object and is deleted with its contents. The process id keeps
// parallel test runs apart, and the counter separates folders within one run.
class TempFolder {
public:
    TempFolder() {
        path = fs::temp_directory_path() /
               ("corvane-debugger-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempFolder() {
        // With an error code the removal does not throw on a file system error; an exception
        // leaving a destructor would end the process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Looks at the folder itself and not below it. The order of the result is not defined, so the
    // tests expect exactly one file before using the first.
    std::vector<fs::path> Pngs() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.path().extension() == ".png") found.push_back(entry.path());
        return found;
    }
    fs::path path;
    static inline int counter = 0;
};

// A 24-hour field: an afternoon screenshot must not take the name of the morning's.
TEST(ScreenshotNameTest, AfternoonAndMorningGetDifferentNames) {
    std::tm afternoon{};
    afternoon.tm_year = 2026 - 1900;
    afternoon.tm_mon = 11;
    afternoon.tm_mday = 24;
    afternoon.tm_hour = 14;
    afternoon.tm_min = 5;
    afternoon.tm_sec = 9;
    EXPECT_EQ(Corvane::DebugManager::ScreenshotFileName(afternoon), "20261224140509.png");
    std::tm morning = afternoon;
    morning.tm_hour = 2;
    EXPECT_EQ(Corvane::DebugManager::ScreenshotFileName(morning), "20261224020509.png");
    morning.tm_hour = 0;
    EXPECT_EQ(Corvane::DebugManager::ScreenshotFileName(morning), "20261224000509.png");
}

TEST_F(DebuggerTest, ScreenshotHidesTheDebuggerWritesThePngAndLogsThePath) {
    TempFolder folder;
    debugger->screenshotFolder = folder.path.string();
    // 4 × 3 pixels of 4 bytes each make 48 bytes. The largest value is 47 * 5 = 235, so each byte
    // is different and a swapped channel or row would show.
    std::vector<std::uint8_t> pixels(4 * 3 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 5);
    gui.SetCaptureImage(4, 3, pixels);
    Open(DebugHelper::Screen);
    Tap("截取屏幕");
    // The tap itself switches the debugger off, before any further frame, so that it cannot appear
    // in the picture.
    EXPECT_FALSE(debugger->isActive);
    Pass();
    EXPECT_TRUE(gui.lastPass().empty()) << "the debugger draws nothing while capturing";
    // The routine runs over several frames; after these it has written the file and switched the
    // debugger on again.
    Pass(3);
    EXPECT_TRUE(debugger->isActive);

    const auto files = folder.Pngs();
    ASSERT_EQ(files.size(), 1u);
    // 14 digits and the extension make 18 characters; the digits depend on the clock and are not
    // checked.
    EXPECT_EQ(files[0].filename().string().size(), std::string("yyyyMMddhhmmss.png").size());
    auto bytes = Engine::File::ReadAllBytes(files[0].string());
    ASSERT_TRUE(bytes);
    auto image = Engine::Png::Decode(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->rgba, pixels);
    // Searches the whole log, so the message need not be the last one.
    bool logged = false;
    for (const auto& line : logs)
        logged |= line.type == Engine::LogLevel::Info && line.text == "截图保存路径：" + files[0].string();
    EXPECT_TRUE(logged);
}

TEST_F(DebuggerTest, AFailedScreenshotIsReportedAsAnErrorAndTheDebuggerComesBack) {
    TempFolder folder;
    debugger->screenshotFolder = (folder.path / "missing").string();  // no such folder: the write fails
    gui.SetCaptureImage(1, 1, {1, 2, 3, 255});
    (void)debugger->ScreenShot();
    Pass(4);
    // The debugger must be switched on again on the failure path too, or it would stay hidden.
    EXPECT_TRUE(debugger->isActive);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().type, Engine::LogLevel::Error);
    EXPECT_TRUE(logs.back().text.starts_with("截图失败：")) << logs.back().text;
    for (const auto& line : logs) EXPECT_FALSE(line.text.starts_with("截图保存路径："));
}

/// An X server of the test's own on a free display number; stopped (by its process id) at the end.
class Xvfb {
public:
    // Tries display numbers until a server is up. Success is a filled displayName; otherwise that
    // stays empty and reason says why, so callers can skip their test.
    Xvfb() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            reason = "Xvfb is not installed (apt-get install xvfb)";
            return;
        }
        // The start depends on the process id so that parallel runs seldom meet: id 1234 gives 90
        // + 34 = 124, then 131, 138 and so on below 250.
        for (int display = 90 + getpid() % 60; display < 250 && pid <= 0; display += 7) {
            const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            // A lock file means that the display number is taken, or was left behind by a server
            // that did not clean up.
            if (access(lock.c_str(), F_OK) == 0) continue;
            const std::string name = ":" + std::to_string(display);
            pid = fork();
            if (pid == 0) {
                // The server goes when the test process goes, even when it crashes or is killed.
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                      "-noreset", static_cast<char*>(nullptr));
                // Reached only when the program could not be started. _exit leaves without running
                // the exit handlers and flushing the buffers copied from the test process.
                _exit(127);
            }
            // Ready when the socket appears; give a loaded machine time.
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            // Waits up to 200 × 50 ms, about ten seconds, for the socket.
            for (int i = 0; i < 200 && access(socket.c_str(), F_OK) != 0; ++i) {
                int status = 0;
                // The server ended early, for example because another one took the display after
                // the lock check. Resetting pid lets the outer loop try the next number.
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid > 0 && access(socket.c_str(), F_OK) == 0) {
                displayName = name;
                return;
            }
            // Still running but without a socket: Stop ends it and resets pid, which the loop
            // condition needs in order to go on.
            if (pid > 0) Stop();
        }
        reason = "no X server could be started with Xvfb";
    }
    ~Xvfb() { Stop(); }
    // May be called repeatedly, since pid is reset at the end. The guard matters because kill with
    // 0 or -1 would signal a whole group of processes. Waiting afterwards reaps the child, so no
    // zombie remains.
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    // Empty unless a server is running and its socket was seen.
    std::string displayName;
    std::string reason;

private:
    // Process id of the server, or -1 when there is none to stop.
    pid_t pid = -1;
};

TEST_F(PlatformTest, RealWindowOpensOnATapAndTheSmallWindowDragsUnderXvfb) {
    Xvfb server;
    // A machine without the server skips the test instead of failing it.
    if (server.displayName.empty()) GTEST_SKIP() << server.reason;
    // Must be set before the window is opened, because that is when the X display is chosen.
    setenv("DISPLAY", server.displayName.c_str(), 1);
    Engine::WindowGui::Settings settings;
    settings.width = 960;
    settings.height = 540;  // GUI scale 1: GUI units are pixels
    settings.vsync = false;
    std::string error;
    auto window = Corvane::DebuggerWindow::Open(settings, &error);
    if (!window) GTEST_SKIP() << "no OpenGL window on " << server.displayName << ": " << error;
    auto* debugger = window->debugger();
    debugger->windowRect = {100, 100, 0, 0};
    auto frames = [](int n) {
        for (int i = 0; i < n; ++i) Engine::FrameLoop::Step(1.0 / 60.0);
    };
    frames(3);
    // Drag the small window by its title bar.
    window->window().InjectPointer({130, 105}, false);
    frames(2);
    // The pointer rests on the title bar before the button goes down, so the press starts on the
    // window and not during a jump.
    window->window().InjectPointer({130, 105}, true);
    frames(2);
    for (int step = 1; step <= 5; ++step) {
        // Five steps of (20, 10) lead from (130, 105) to (230, 155). The window moves by the same
        // (100, 50), from (100, 100) to (200, 150).
        window->window().InjectPointer({130.0f + 20.0f * step, 105.0f + 10.0f * step}, true);
        frames(1);
    }
    window->window().InjectPointer({230, 155}, false);
    frames(2);
    // One pixel of tolerance leaves room for rounding in the real window.
    EXPECT_NEAR(debugger->windowRect.x, 200.0f, 1.0f);
    EXPECT_NEAR(debugger->windowRect.y, 150.0f, 1.0f);
    EXPECT_FALSE(debugger->isMaximized);
    // Tap the frame-rate button (below the title bar) to open the full window.
    window->window().InjectPointer({240, 190}, false);
    frames(2);
    // Press and release happen at the same point, 40 units right of and 40 below the window's new
    // corner, so this is a tap and not a drag.
    window->window().InjectPointer({240, 190}, true);
    frames(2);
    window->window().InjectPointer({240, 190}, false);
    frames(2);
    EXPECT_TRUE(debugger->isMaximized);
    // Closes the window while its X server is still running; the debugger pointer is invalid
    // afterwards.
    window.reset();
}

// The common Chinese set lacks 屏 (the Screen tab's title "屏幕信息") and 烫 (a log line's): each
// is in the atlas once a text has shown it.
TEST_F(PlatformTest, EveryShownCharacterGetsItsGlyphUnderXvfb) {
    Xvfb server;
    if (server.displayName.empty()) GTEST_SKIP() << server.reason;
    setenv("DISPLAY", server.displayName.c_str(), 1);
    Engine::WindowGui::Settings settings;
    settings.width = 960;
    settings.height = 540;
    settings.vsync = false;
    std::string error;
    auto window = Corvane::DebuggerWindow::Open(settings, &error);
    if (!window) GTEST_SKIP() << "no OpenGL window on " << server.displayName << ": " << error;
    if (window->window().fontPath().empty()) GTEST_SKIP() << "no CJK font found (fonts-wqy-microhei)";
    constexpr unsigned int screen = 0x5C4F, scalding = 0x70EB;  // 屏, 烫
    EXPECT_FALSE(window->window().hasGlyph(screen));
    auto* debugger = window->debugger();
    debugger->isMaximized = true;
    debugger->ShowTab(Corvane::DebugHelper::Screen);
    for (int i = 0; i < 3; ++i) Engine::FrameLoop::Step(1.0 / 60.0);
    EXPECT_TRUE(window->window().hasGlyph(screen));
    EXPECT_TRUE(window->window().hasGlyph(0x5E55));  // 幕, in the common set from the start
    debugger->ShowTab(Corvane::DebugHelper::Console);
    Engine::Log::Warning("烫");
    for (int i = 0; i < 3; ++i) Engine::FrameLoop::Step(1.0 / 60.0);
    EXPECT_TRUE(window->window().hasGlyph(scalding));
}

TEST_F(PlatformTest, RealWindowScreenshotUnderXvfb) {
    Xvfb server;
    if (server.displayName.empty()) GTEST_SKIP() << server.reason;
    setenv("DISPLAY", server.displayName.c_str(), 1);

    Engine::WindowGui::Settings settings;
    settings.width = 640;
    settings.height = 360;
    settings.vsync = false;
    // Pure black gives the screenshot a known background for the pixel check further down.
    settings.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    std::string error;
    auto window = Corvane::DebuggerWindow::Open(settings, &error);
    if (!window) GTEST_SKIP() << "no OpenGL window on " << server.displayName << ": " << error;
    EXPECT_FALSE(window->window().fontPath().empty()) << "no CJK font found (fonts-wqy-microhei)";
    auto* debugger = window->debugger();
    ASSERT_NE(debugger, nullptr);
    TempFolder folder;
    debugger->screenshotFolder = folder.path.string();
    debugger->isMaximized = true;
    Engine::Log::Warning("窗口测试");
    for (int i = 0; i < 5; ++i) Engine::FrameLoop::Step(1.0 / 60.0);
    EXPECT_EQ(window->window().screenSize(), (Engine::Vector2Int{640, 360}));

    // First a frame with the debugger on it, read back the same way, to compare regions.
    auto shown = window->window().RequestCapture();
    // The request is filled by the next frame, so one step has to run before the result is read.
    Engine::FrameLoop::Step(1.0 / 60.0);
    ASSERT_TRUE(shown->done && shown->ok) << shown->error;

    (void)debugger->ScreenShot();
    // Stops as soon as the file exists, after at most six frames.
    for (int i = 0; i < 6 && folder.Pngs().empty(); ++i) Engine::FrameLoop::Step(1.0 / 60.0);
    // Gives the routine one more frame to switch the debugger on again after the file is written.
    Engine::FrameLoop::Step(1.0 / 60.0);
    EXPECT_TRUE(debugger->isActive);

    const auto files = folder.Pngs();
    ASSERT_EQ(files.size(), 1u);
    auto bytes = Engine::File::ReadAllBytes(files[0].string());
    ASSERT_TRUE(bytes);
    auto image = Engine::Png::Decode(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 360);
    // The routine hides the debugger: the screenshot is the game view (here its clear colour).
    auto pixel = [](const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
        // Rows lie one after another with 4 bytes per pixel: (320, 10) at width 640 starts at
        // (6400 + 320) * 4 = 26880. The cast comes first so that the product is not computed as an
        // int.
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
        return std::array<int, 3>{rgba[at], rgba[at + 1], rgba[at + 2]};
    };
    EXPECT_EQ(pixel(image->rgba, 640, 320, 10), (std::array<int, 3>{0, 0, 0}));

    // The frame with the debugger: not blank, and its title bar differs from the background.
    const auto& rgba = shown->rgba;
    std::set<std::array<int, 3>> colours;
    // Every fourth pixel both ways gives 160 × 90 = 14400 samples, enough to tell a drawn window
    // from a blank one.
    for (int y = 0; y < 360; y += 4)
        for (int x = 0; x < 640; x += 4) colours.insert(pixel(rgba, 640, x, y));
    EXPECT_GT(colours.size(), 8u) << "a blank frame";
    const auto title = pixel(rgba, 640, 320, 5);  // the full window's title bar
    // The same spot in the picture without the debugger, so the difference can only come from the
    // title bar drawn there.
    const auto background = pixel(image->rgba, 640, 320, 5);
    EXPECT_NE(title, background);
    // The PNG routine writes what the window showed, byte for byte, when handed those pixels.
    auto png = Engine::Png::Encode({shown->width, shown->height, shown->rgba});
    ASSERT_TRUE(png);
    EXPECT_EQ(Engine::Png::Decode(*png)->rgba, shown->rgba);
    window.reset();
}

}  // namespace
