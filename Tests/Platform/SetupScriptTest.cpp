// scripts/setup.sh for a user who is neither root nor has sudo: it must stop before touching
// anything and say plainly what to run instead. The real script runs in a temporary folder whose
// PATH holds only the tools it needs, with stand-ins for `id` (a non-root user) and `dpkg-query`
// (nothing installed); no sudo, apt-get or cmake is reachable, so nothing can be installed or built.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef CORVANE_SOURCE_DIR
#error "CORVANE_SOURCE_DIR must name the source tree"
#endif

namespace fs = std::filesystem;

namespace {

void WriteTool(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

TEST(SetupScript, WithoutRootOrSudoItStopsAndSaysWhatToRun) {
    const fs::path folder = fs::temp_directory_path() / ("corvane-setup-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "bin");
    for (const char* tool : {"dirname", "grep", "cat"})
        for (const char* dir : {"/usr/bin/", "/bin/"})
            if (fs::exists(std::string(dir) + tool)) {
                fs::create_symlink(std::string(dir) + tool, folder / "bin" / tool);
                break;
            }
    WriteTool(folder / "bin" / "id", "echo 1000");
    WriteTool(folder / "bin" / "dpkg-query", "exit 1");
    WriteTool(folder / "bin" / "apt-get", "echo apt-get ran >> \"" + (folder / "ran").string() + "\"");

    const std::string command = "env -i PATH=\"" + (folder / "bin").string() +
                                "\" /bin/bash \"" CORVANE_SOURCE_DIR "/scripts/setup.sh\" \"" +
                                (folder / "build").string() + "\" 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
    const int status = ::pclose(pipe);

    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("not root and sudo is not installed"), std::string::npos) << output;
    EXPECT_NE(output.find("run as root:  apt-get update && apt-get install -y --no-install-recommends"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("libgtest-dev"), std::string::npos) << output;  // the missing packages are named
    EXPECT_FALSE(fs::exists(folder / "ran"));                             // nothing was attempted
    EXPECT_FALSE(fs::exists(folder / "build"));
    fs::remove_all(folder);
}

}  // namespace
