/*
 * Writes, reads and deletes real files to pin down what Engine::File promises: a write either
 * replaces the whole content or leaves the old one, and reports why it failed. Each test works in
 * a temporary folder of its own, which the fixture creates before and removes after. Counting the
 * folder's entries is how the tests notice a temporary file left behind by a write.
 */
#include <corvane/platform/IO/File.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests apart when several processes run at once.
        folder =
            std::filesystem::temp_directory_path() / ("corvane-file-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run may have left a folder under the same name, and its files would upset the
        // entry counts.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports failure without throwing, so a failed clean-up does not
        // fail the test.
        std::filesystem::remove_all(folder, ec);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    std::size_t Entries() const {
        // Counts direct children only; a default-constructed directory iterator is the end of the
        // range.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }
    std::filesystem::path folder;
};

TEST_F(FileTest, WriteReplacesContentAndLeavesNoTemporary) {
    ASSERT_TRUE(Engine::File::WriteAtomic(Path("a.json"), std::string_view("first")));
    ASSERT_TRUE(Engine::File::WriteAtomic(Path("a.json"), std::string_view("second, longer")));
    EXPECT_EQ(Engine::File::ReadAllText(Path("a.json")).value(), "second, longer");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(FileTest, FailedWriteKeepsOldContent) {
    ASSERT_TRUE(Engine::File::WriteAtomic(Path("save.json"), std::string_view("old")));
    // A file-size limit makes the write fail part-way, the way a full disk does.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write passes the limit; ignored, the write
    // returns an error instead.
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, to 16 bytes against the 4096 written below, so the process
    // may raise it again afterwards.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    // The result is kept and checked only after limit and signal handler are restored, so that the
    // test's own output is not cut off by the limit.
    bool written = Engine::File::WriteAtomic(Path("save.json"), std::string(4096, 'n'), 0644, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Engine::File::ReadAllText(Path("save.json")).value(), "old");
    EXPECT_EQ(Entries(), 1u);  // the temporary file is gone
}

TEST_F(FileTest, WriteIntoMissingFolderFailsWithReason) {
    std::string error;
    EXPECT_FALSE(Engine::File::WriteAtomic(Path("none/x.bin"), std::string_view("x"), 0644, &error));
    // The parent folder is not created on the way, and the message must contain the path so that
    // the reader can tell which write failed.
    EXPECT_NE(error.find("none"), std::string::npos);
}

TEST_F(FileTest, ModeIsExactWhateverTheUmask) {
    // With a umask of 0 nothing is masked out, so a file created with wider permissions than asked
    // for would show up here.
    mode_t old = ::umask(0);
    ASSERT_TRUE(Engine::File::WriteAtomic(Path("key"), std::string_view("k"), 0600));
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(Path("key").c_str(), &info), 0);
    // st_mode also holds the file type; the mask leaves the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileTest, ReadsAndFolders) {
    EXPECT_FALSE(Engine::File::ReadAllBytes(Path("missing")).has_value());
    EXPECT_FALSE(Engine::File::ReadAllBytes(folder.string()).has_value());  // a folder is not a file
    ASSERT_TRUE(Engine::File::WriteAtomic(Path("empty"), std::string_view("")));
    // An empty file gives a value with no bytes, which callers can tell from the missing file's
    // absent value.
    EXPECT_TRUE(Engine::File::ReadAllBytes(Path("empty")).value().empty());
    EXPECT_TRUE(Engine::File::Delete(Path("empty")));
    // Deleting a file that is already gone still counts as success.
    EXPECT_TRUE(Engine::File::Delete(Path("empty")));
    EXPECT_FALSE(Engine::File::Exists(Path("empty")));

    ASSERT_TRUE(Engine::File::CreateFolder(Path("a/b/private"), 0700, true));
    struct stat info {};
    ASSERT_EQ(::stat(Path("a/b/private").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
