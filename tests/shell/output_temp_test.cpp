#include "platform/shell/output_temp.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "tests/tools/small_disk.h"
#include "tests/tools/test_files.h"

// Every change of the process's mask is counted: setting it, even for a
// moment, leaves files that other threads make then with no mask at all.
namespace {
std::atomic<int> umask_calls{0};
}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
    ++umask_calls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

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
// anything that is not one of ours of this output, stay.
TEST_F(OutputTempTest, StaleTemporariesOfTheOutputAreRemoved) {
    const std::string target = dir_.file("out.csv");
    const std::set<std::string> stale = {"out.csv.partial-a1B2c3.tmp", "out.csv.partial-ZZZZZZ.tmp"};
    const std::set<std::string> kept = {
        "other.csv.partial-a1B2c3.tmp", "out.csv.partial-a1B2c3.tmp.bak", "out.csv.partial-toolong7.tmp",
        "out.csv.partial-a1B-c3.tmp", "out.csv.partial-a1B2c.tmp", "xout.csv.partial-a1B2c3.tmp", "out.csv.bak",
        // names no build of ours makes: another program's, or the user's own
        ".out.csv.q9W8e7", "out.csv.tmp~Zx81Qp", "out.csv.tmp~short",
        // our pattern, but not private as ours are until their commit: the user's
        "out.csv.partial-Us3r01.tmp"};
    for (const auto& n : stale) {
        write_text(dir_.file(n), "half a file");
        ASSERT_EQ(::chmod(dir_.file(n).c_str(), 0600), 0);
    }
    for (const auto& n : kept) {
        write_text(dir_.file(n), "keep");
        ASSERT_EQ(::chmod(dir_.file(n).c_str(), 0644), 0);
    }
    shell::OutputTemp live;
    ASSERT_TRUE(live.Create(target));
    const std::string live_name = fs::path(live.path()).filename().string();

    ASSERT_TRUE(Write(target, "new\n"));
    std::set<std::string> expected = kept;
    expected.insert("out.csv");
    expected.insert(live_name);
    EXPECT_EQ(Names(), expected);
    for (const auto& n : kept) EXPECT_EQ(read_text(dir_.file(n)), "keep") << n;
    EXPECT_EQ(read_text(target), "new\n");
    live.Discard();
    expected.erase(live_name);
    EXPECT_EQ(Names(), expected);
}

// Files the user keeps beside an output, under names other programs give
// their temporaries, survive the output being written.
TEST_F(OutputTempTest, LookAlikeFilesBesideTheOutputSurvive) {
    struct Case {
        std::string output;
        std::string beside;
    };
    const Case cases[] = {
        {"CDE_sample_added.csv", ".CDE_sample_added.csv.backup"},
        {"CDE_sample.kml", ".CDE_sample.kml.orig01"},
        {"CDE_sample.xlsx", ".CDE_sample.xlsx.2024Q1"},
        {"CDE_sample_added.csv", "CDE_sample_added.csv.tmp~edited"},
        {"out.csv", ".out.csv.q9W8e7"},
        {"out.csv", "out.csv.tmp~Zx81Qp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beside);
        write_text(dir_.file(c.beside), "the user's\n");
        write_text(dir_.file(c.output + ".partial-Qw3rty.tmp"), "left by a killed run");
        ASSERT_EQ(::chmod(dir_.file(c.output + ".partial-Qw3rty.tmp").c_str(), 0600), 0);
        ASSERT_TRUE(Write(dir_.file(c.output), "new\n"));
        EXPECT_EQ(read_text(dir_.file(c.beside)), "the user's\n");
        EXPECT_EQ(Names(), (std::set<std::string>{c.output, c.beside}));
        for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
    }
}

// A link another user made (as one planted in /tmp could be) is never
// written through: the file it names, ours, stays as it was.
TEST_F(OutputTempTest, AnotherUsersLinkIsNotWrittenThrough) {
    write_text(dir_.file("mine.csv"), "keep");
    const std::string planted = dir_.file("planted.csv");
    fs::create_symlink(dir_.file("mine.csv"), planted);
    const uid_t other = ::geteuid() == 0 ? 12345 : 0;
    if (::lchown(planted.c_str(), other, other) != 0) GTEST_SKIP() << "no right to give a link to another user";
    shell::OutputTemp t;
    EXPECT_FALSE(t.Create(planted));
    EXPECT_EQ(t.error(), EPERM);
    EXPECT_EQ(shell::OutputFailureCause(planted, t.error()), "the name is a link another user made");
    EXPECT_EQ(read_text(dir_.file("mine.csv")), "keep");
    EXPECT_TRUE(fs::is_symlink(planted));
}

// Only plain files of ours are taken for stale temporaries: a link, a folder
// or a pipe by such a name stays, and the pipe is never opened.
TEST_F(OutputTempTest, OnlyFilesAreTakenForStaleTemporaries) {
    const std::string target = dir_.file("out.csv");
    write_text(dir_.file("mine.txt"), "keep");
    fs::create_symlink("mine.txt", dir_.file("out.csv.partial-Link01.tmp"));
    fs::create_directory(dir_.file("out.csv.partial-Fold01.tmp"));
    ASSERT_EQ(::mkfifo(dir_.file("out.csv.partial-Pipe01.tmp").c_str(), 0600), 0);
    ASSERT_TRUE(Write(target, "new\n"));
    EXPECT_EQ(Names(), (std::set<std::string>{"out.csv", "mine.txt", "out.csv.partial-Link01.tmp",
                                              "out.csv.partial-Fold01.tmp", "out.csv.partial-Pipe01.tmp"}));
    EXPECT_TRUE(fs::is_symlink(dir_.file("out.csv.partial-Link01.tmp")));
    EXPECT_EQ(read_text(dir_.file("mine.txt")), "keep");
}

// A name that is no file, nor a link to one, is refused and left as it was,
// with its cause in words. Nothing here is ever opened, so no pipe blocks.
TEST_F(OutputTempTest, ANameThatIsNotAFileIsRefused) {
    const std::string sock_path = dir_.file("sock");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::mkfifo(dir_.file("pipe").c_str(), 0644), 0);
    fs::create_directory(dir_.file("folder"));
    fs::create_symlink("nowhere.csv", dir_.file("dangling"));
    fs::create_symlink("pipe", dir_.file("to_pipe"));
    fs::create_symlink("/dev/null", dir_.file("to_device"));
    fs::create_symlink("loop", dir_.file("loop"));
    struct Case {
        std::string name;
        int err;
        std::string cause;
    };
    const Case cases[] = {
        {"pipe", EINVAL, "the name is a named pipe, not a file"},
        {"sock", EINVAL, "the name is a socket, not a file"},
        {"folder", EISDIR, "the name is a folder, not a file"},
        {"dangling", ENOENT, "the name is a link to nowhere.csv, which does not exist"},
        {"to_pipe", EINVAL, "the name is a named pipe, not a file"},
        {"to_device", EINVAL, "the name is a device, not a file"},
        {"loop", ELOOP, "the name is a link that leads back to itself"},
    };
    const std::set<std::string> before = Names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::OutputTemp t;
        EXPECT_FALSE(t.Create(dir_.file(c.name)));
        EXPECT_EQ(t.error(), c.err);
        EXPECT_EQ(shell::OutputFailureCause(dir_.file(c.name), t.error()), c.cause);
        EXPECT_EQ(Names(), before);
    }
    EXPECT_TRUE(fs::is_fifo(dir_.file("pipe")));
    EXPECT_TRUE(fs::is_socket(dir_.file("sock")));
    EXPECT_FALSE(fs::exists(dir_.file("nowhere.csv")));
    EXPECT_TRUE(fs::is_symlink(dir_.file("to_device")));
    ::close(sock);

    // one that becomes a pipe while the output is written
    const std::string target = dir_.file("out.csv");
    shell::OutputTemp t;
    ASSERT_TRUE(t.Create(target));
    ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    EXPECT_FALSE(t.Commit());
    EXPECT_EQ(t.error(), EINVAL);
    EXPECT_TRUE(fs::is_fifo(target));
    EXPECT_EQ(Names().count(fs::path(t.path()).filename().string()), 0u);
}

// Written through a link, the file it names gets the new text and keeps its
// mode; the link stays a link, and the temporary is made beside the file.
TEST_F(OutputTempTest, ALinkToAFileIsWrittenThrough) {
    fs::create_directory(dir_.file("data"));
    const std::string real = dir_.file("data/real.csv");
    write_text(real, "old\n");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink("data/real.csv", dir_.file("out.csv"));
    fs::create_symlink("out.csv", dir_.file("second.csv"));  // a link to a link
    for (const char* name : {"out.csv", "second.csv"}) {
        SCOPED_TRACE(name);
        const std::string link = dir_.file(name);
        shell::OutputTemp t;
        ASSERT_TRUE(t.Create(link));
        EXPECT_EQ(fs::path(t.path()).parent_path(), fs::canonical(dir_.file("data")));
        const std::string text = std::string("new through ") + name + "\n";
        ASSERT_EQ(::write(t.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ASSERT_TRUE(t.Commit());
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(read_text(real), text);
        struct stat st {};
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(fs::read_symlink(dir_.file("out.csv")), "data/real.csv");
    EXPECT_EQ(Names(), (std::set<std::string>{"data", "out.csv", "second.csv"}));
    std::set<std::string> in_data;
    for (const auto& e : fs::directory_iterator(dir_.file("data"))) in_data.insert(e.path().filename().string());
    EXPECT_EQ(in_data, std::set<std::string>{"real.csv"});
}

// A name as long as a file name may be (255 bytes) leaves no room for the
// temporary's ending: its head is used, and the clean-up still knows it.
TEST_F(OutputTempTest, ALongNameIsWrittenWithAShorterTemporary) {
    for (const std::size_t size : {236u, 237u, 250u, 255u}) {
        SCOPED_TRACE(size);
        const std::string name = std::string(size - 4, 'n') + ".csv";
        const std::string target = dir_.file(name);
        shell::OutputTemp t;
        ASSERT_TRUE(t.Create(target)) << std::strerror(t.error());
        const std::string temp = fs::path(t.path()).filename().string();
        EXPECT_LE(temp.size(), 255u);
        EXPECT_TRUE(temp.ends_with(".tmp")) << temp;
        EXPECT_NE(temp.find(".partial-"), std::string::npos) << temp;
        t.Discard();
        // a killed run's temporary of the same name is removed
        write_text(dir_.file(temp), "half a file");
        ASSERT_EQ(::chmod(dir_.file(temp).c_str(), 0600), 0);
        ASSERT_TRUE(Write(target, "new\n"));
        EXPECT_EQ(read_text(target), "new\n");
        EXPECT_EQ(Names(), std::set<std::string>{name});
        fs::remove(target);
    }
    // longer than any file name: said so
    const std::string too_long = dir_.file(std::string(252, 'n') + ".csv");
    shell::OutputTemp t;
    EXPECT_FALSE(t.Create(too_long));
    EXPECT_EQ(t.error(), ENAMETOOLONG);
    EXPECT_EQ(shell::OutputFailureCause(too_long, t.error()), "the name is too long");
}

TEST_F(OutputTempTest, ANewFileTakesTheMaskWhichIsReadNotSet) {
    const mode_t old = ::umask(027);
    umask_calls = 0;
    const bool written = Write(dir_.file("new.csv"), "x");
    const int calls = umask_calls;
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(calls, 0);
    struct stat st {};
    ASSERT_EQ(::stat(dir_.file("new.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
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
