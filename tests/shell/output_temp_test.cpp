#include "platform/shell/output_temp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "tests/tools/small_disk.h"
#include "tests/tools/test_files.h"

namespace {

namespace fs = std::filesystem;
using testfiles::read_text;
using testfiles::write_text;

class OutputTempTest : public ::testing::Test {
protected:
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path())) names.insert(e.path().filename().string());
        return names;
    }
    bool Write(const std::string& target, const std::string& text) {
        shell::OutputTemp t;
        if (!t.Create(target)) return false;
        return ::write(t.fd(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) && t.Commit();
    }

    testfiles::TempDir dir_;
};

// The mode bits decide, so the refusal holds for the superuser too.
TEST_F(OutputTempTest, AReadOnlyTargetIsRefusedAndKept) {
    struct Case {
        mode_t mode;
        bool refused;
    };
    for (const Case c : {Case{0444, true}, Case{0400, true}, Case{0644, false}, Case{0200, false}}) {
        SCOPED_TRACE(c.mode);
        const std::string target = dir_.file("out.csv");
        write_text(target, "old\n");
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        shell::OutputTemp t;
        EXPECT_EQ(!t.Create(target), c.refused);
        if (c.refused) {
            EXPECT_EQ(t.error(), EACCES);
            EXPECT_EQ(read_text(target), "old\n");
            EXPECT_EQ(Names(), std::set<std::string>{"out.csv"});
        } else {
            ASSERT_TRUE(t.Commit());
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode) << "a replaced file keeps its mode";
        }
        fs::remove(target);
    }
}

TEST_F(OutputTempTest, ATargetMadeReadOnlyWhileWrittenIsKept) {
    const std::string target = dir_.file("out.csv");
    write_text(target, "old\n");
    shell::OutputTemp t;
    ASSERT_TRUE(t.Create(target));
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    EXPECT_FALSE(t.Commit());
    EXPECT_EQ(t.error(), EACCES);
    EXPECT_EQ(read_text(target), "old\n");
    EXPECT_EQ(Names(), std::set<std::string>{"out.csv"});
}

TEST_F(OutputTempTest, TheTemporaryIsNamedAsOne) {
    shell::OutputTemp t;
    ASSERT_TRUE(t.Create(dir_.file("out.csv")));
    const std::string name = fs::path(t.path()).filename().string();
    EXPECT_TRUE(name.starts_with("out.csv.partial-")) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
    EXPECT_EQ(name.size(), std::string("out.csv.partial-XXXXXX.tmp").size()) << name;
}

// Temporaries of the same output left by killed runs go; a live writer's, and
// anything that is not a temporary of this output, stay.
TEST_F(OutputTempTest, StaleTemporariesOfTheOutputAreRemoved) {
    const std::string target = dir_.file("out.csv");
    const std::set<std::string> stale = {"out.csv.partial-a1B2c3.tmp", "out.csv.tmp~Zx81Qp", ".out.csv.q9W8e7"};
    const std::set<std::string> kept = {"other.csv.partial-a1B2c3.tmp", "out.csv.partial-a1B2c3.tmp.bak",
                                        "out.csv.tmp~short", "out.csv.partial-toolong7.tmp", "out.csv.bak"};
    for (const auto& n : stale) write_text(dir_.file(n), "half a file");
    for (const auto& n : kept) write_text(dir_.file(n), "keep");
    shell::OutputTemp live;
    ASSERT_TRUE(live.Create(target));
    const std::string live_name = fs::path(live.path()).filename().string();

    ASSERT_TRUE(Write(target, "new\n"));
    std::set<std::string> expected = kept;
    expected.insert("out.csv");
    expected.insert(live_name);
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(read_text(target), "new\n");
    live.Discard();
    expected.erase(live_name);
    EXPECT_EQ(Names(), expected);
}

TEST_F(OutputTempTest, TheCauseOfAFailureInWords) {
    const std::string ro = dir_.file("ro.csv");
    write_text(ro, "x");
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    struct Case {
        std::string target;
        int err;
        std::string cause;
    };
    const Case cases[] = {
        {ro, EACCES, "the file is read-only"},
        {"/proc/1/out.csv", ENOENT, "the folder /proc/1 cannot be written to"},
        {dir_.file("new.csv"), ENOSPC, "the disk is full"},
        {dir_.file("missing/out.csv"), ENOENT, ""},
        {dir_.file("new.csv"), EIO, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(shell::OutputFailureCause(c.target, c.err), c.cause);
    }
    shell::OutputTemp t;
    EXPECT_FALSE(t.Create("/proc/1/out.csv"));
    EXPECT_EQ(shell::OutputFailureCause("/proc/1/out.csv", t.error()), "the folder /proc/1 cannot be written to");
}

TEST_F(OutputTempTest, AFullDiskLeavesTheTargetAndNoTemporary) {
    testfiles::SmallDisk disk(64);
    if (!disk.ok()) GTEST_SKIP() << "no right to mount a small file system";
    const std::string target = disk.file("out.csv");
    write_text(target, "old\n");
    shell::OutputTemp t;
    ASSERT_TRUE(t.Create(target));
    const std::string big(256 * 1024, 'x');
    EXPECT_LT(::write(t.fd(), big.data(), big.size()), static_cast<ssize_t>(big.size()));
    const std::string temp = t.path();
    EXPECT_TRUE(shell::DiskFullAt(temp));
    t.Discard();
    EXPECT_EQ(read_text(target), "old\n");
    EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
