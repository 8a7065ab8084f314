#include "platform/shell/output_temp.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "tests/support/socket_file.h"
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

// The temporary has no name while it is written: a run killed before its
// commit leaves nothing beside the output. Writers that open it by name
// (libxlsxwriter) reach the same file.
TEST_F(OutputTempTest, AKilledWriterLeavesNothingBehind) {
    const std::string target = dir_.file("out.csv");
    write_text(target, "old\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        shell::OutputTemp t;
        if (!t.Create(target) || ::write(t.fd(), "half", 4) != 4) ::_exit(1);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(Names(), std::set<std::string>{"out.csv"});
    EXPECT_EQ(read_text(target), "old\n");

    shell::OutputTemp t;
    ASSERT_TRUE(t.Create(target));
    EXPECT_EQ(Names(), std::set<std::string>{"out.csv"});
    write_text(t.path(), "by name\n");
    ASSERT_TRUE(t.Commit());
    EXPECT_EQ(read_text(target), "by name\n");
    EXPECT_EQ(Names(), std::set<std::string>{"out.csv"});
}

// Where no unnamed file can be made (here: no /proc to name it by), the
// temporary is a named one beside the output; only that very file is ever
// removed, and a name of 255 bytes still leaves room for it.
TEST_F(OutputTempTest, WithoutUnnamedFilesANamedTemporaryIsUsed) {
    const std::string target = dir_.file("out.csv");
    const std::string longest = dir_.file(std::string(251, 'n') + ".csv");
    write_text(dir_.file("out.csv.partial-Us3r01.tmp"), "keep");
    ASSERT_EQ(::chmod(dir_.file("out.csv.partial-Us3r01.tmp").c_str(), 0600), 0);
    const std::set<std::string> before = Names();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)
            ::_exit(77);
        // the folder holds one more name, a temporary's
        const auto made = [&](const std::set<std::string>& then) {
            const std::set<std::string> now = Names();
            if (now.size() != then.size() + 1) return false;
            for (const auto& n : now)
                if (!then.contains(n)) return n.find(".partial-") != std::string::npos && n.size() <= 255;
            return false;
        };
        shell::OutputTemp t;
        if (!t.Create(target) || !made(before) || ::write(t.fd(), "new\n", 4) != 4 || !t.Commit()) ::_exit(1);
        const std::set<std::string> written = Names();
        if (read_text(target) != "new\n" || written != (std::set<std::string>{"out.csv", "out.csv.partial-Us3r01.tmp"}))
            ::_exit(2);
        if (!t.Create(target) || !made(written)) ::_exit(3);
        t.Discard();
        if (Names() != written) ::_exit(4);
        if (!t.Create(longest) || !made(written) || !t.Commit()) ::_exit(5);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no right to hide /proc";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Names(),
              (std::set<std::string>{"out.csv", "out.csv.partial-Us3r01.tmp", fs::path(longest).filename().string()}));
    EXPECT_EQ(read_text(dir_.file("out.csv.partial-Us3r01.tmp")), "keep");
}

// A name and a mode prove nothing: files beside the output named as our
// temporaries are, the user's 0600 ones too, stay as they are.
TEST_F(OutputTempTest, FilesNamedLikeOurTemporariesAreKept) {
    const std::string target = dir_.file("out.csv");
    const std::set<std::string> kept = {"out.csv.partial-a1B2c3.tmp",
                                        "out.csv.partial-ZZZZZZ.tmp",
                                        "other.csv.partial-a1B2c3.tmp",
                                        "out.csv.partial-a1B2c3.tmp.bak",
                                        "xout.csv.partial-a1B2c3.tmp",
                                        "out.csv.bak",
                                        ".out.csv.q9W8e7",
                                        "out.csv.tmp~Zx81Qp"};
    for (const auto& n : kept) {
        write_text(dir_.file(n), "keep");
        ASSERT_EQ(::chmod(dir_.file(n).c_str(), 0600), 0);
    }
    ASSERT_TRUE(Write(target, "new\n"));
    std::set<std::string> expected = kept;
    expected.insert("out.csv");
    EXPECT_EQ(Names(), expected);
    for (const auto& n : kept) EXPECT_EQ(read_text(dir_.file(n)), "keep") << n;
    EXPECT_EQ(read_text(target), "new\n");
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

// Every link on the way obeys the rule: our link to another user's link in
// a shared sticky folder, or through their link to a folder there, is not
// written through.
TEST_F(OutputTempTest, ALinkChainThroughAnotherUsersLinkIsNotWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "no right to give a link to another user";
    write_text(dir_.file("mine.csv"), "keep");
    const std::string shared = dir_.file("shared");
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_symlink(dir_.file("mine.csv"), shared + "/planted.csv");
    fs::create_symlink(dir_.path(), shared + "/planted_folder");
    for (const char* planted : {"planted.csv", "planted_folder"})
        ASSERT_EQ(::lchown((shared + "/" + planted).c_str(), 12345, 12345), 0);
    struct Case {
        std::string link_to;
    };
    for (const Case& c : {Case{"shared/planted.csv"}, Case{"shared/planted_folder/mine.csv"}}) {
        SCOPED_TRACE(c.link_to);
        const std::string ours = dir_.file("out.csv");
        fs::remove(ours);
        fs::create_symlink(c.link_to, ours);
        shell::OutputTemp t;
        EXPECT_FALSE(t.Create(ours));
        EXPECT_EQ(t.error(), EPERM);
        EXPECT_EQ(shell::OutputFailureCause(ours, t.error()), "the name leads through a link another user made");
        EXPECT_EQ(read_text(dir_.file("mine.csv")), "keep");
    }
    // their link to a folder outside a shared folder is followed, as the kernel does
    fs::create_directory(dir_.file("theirs"));
    fs::create_symlink(dir_.path(), dir_.file("theirs/folder"));
    ASSERT_EQ(::lchown(dir_.file("theirs/folder").c_str(), 12345, 12345), 0);
    EXPECT_TRUE(Write(dir_.file("theirs/folder/mine.csv"), "new\n"));
    EXPECT_EQ(read_text(dir_.file("mine.csv")), "new\n");
}

// The name must lead to the same file at the commit as at the create: a
// link pointed elsewhere, or a file put in its place, meanwhile leaves both
// files as they are.
TEST_F(OutputTempTest, ANameThatLeadsElsewhereAtTheCommitReplacesNothing) {
    const std::string target = dir_.file("out.csv");
    const auto repoint = [&] {
        fs::remove(target);
        fs::create_symlink("b.csv", target);
    };
    const auto put_another = [&] {
        write_text(dir_.file("new"), "b\n");
        fs::rename(dir_.file("new"), dir_.file("a.csv"));
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string a, b;
    };
    const Case cases[] = {{"link pointed elsewhere", repoint, "a\n", "b\n"},
                          {"another file in its place", put_another, "b\n", "b\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(dir_.file("a.csv"), "a\n");
        write_text(dir_.file("b.csv"), "b\n");
        fs::remove(target);
        fs::create_symlink("a.csv", target);
        shell::OutputTemp t;
        ASSERT_TRUE(t.Create(target));
        ASSERT_EQ(::write(t.fd(), "new\n", 4), 4);
        c.change();
        EXPECT_FALSE(t.Commit());
        EXPECT_EQ(t.error(), ESTALE);
        EXPECT_EQ(shell::OutputFailureCause(target, t.error()),
                  "the name was pointed at another file while it was written");
        EXPECT_EQ(read_text(dir_.file("a.csv")), c.a);
        EXPECT_EQ(read_text(dir_.file("b.csv")), c.b);
        EXPECT_EQ(Names(), (std::set<std::string>{"a.csv", "b.csv", "out.csv"}));
    }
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
    const int sock = testsupport::make_socket_file(sock_path);
    ASSERT_GE(sock, 0);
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
// temporary's ending: it is named by the head of the name.
TEST_F(OutputTempTest, ALongNameIsWritten) {
    for (const std::size_t size : {236u, 237u, 250u, 255u}) {
        SCOPED_TRACE(size);
        const std::string name = std::string(size - 4, 'n') + ".csv";
        const std::string target = dir_.file(name);
        write_text(target, "old\n");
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

// Outputs into a batch's folder wait until the batch is committed, one of
// them past the open limit under a temporary name; a batch ended without a
// commit leaves every file as it was and nothing beside them.
TEST_F(OutputTempTest, ABatchPutsItsOutputsInPlaceTogetherOrNotAtAll) {
    fs::create_directory(dir_.file("out"));
    fs::create_directory(dir_.file("scratch"));
    const std::string a = dir_.file("out/a.csv"), b = dir_.file("out/b.csv"), c = dir_.file("out/c.csv");
    const std::string scratch = dir_.file("scratch/s.csv");
    write_text(a, "old a\n");
    write_text(b, "old b\n");
    auto folder = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.file("out"))) names.insert(e.path().filename().string());
        return names;
    };
    const std::set<std::string> before = folder();
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        shell::OutputBatch batch({dir_.file("out") + "/"});
        batch.SetOpenLimit(2);
        ASSERT_TRUE(Write(a, "new a\n"));
        ASSERT_TRUE(Write(b, "first b\n"));
        ASSERT_TRUE(Write(b, "new b\n"));  // the last write of a file counts
        ASSERT_TRUE(Write(c, "new c\n"));  // past the limit: named and closed
        ASSERT_TRUE(Write(scratch, "scratch\n"));
        EXPECT_EQ(batch.waiting(), 3u);
        EXPECT_EQ(read_text(scratch), "scratch\n");
        EXPECT_EQ(read_text(a), "old a\n");
        EXPECT_EQ(read_text(b), "old b\n");
        EXPECT_FALSE(fs::exists(c));
        EXPECT_EQ(folder().size(), before.size() + 1);  // the named one
        if (!commit) continue;
        ASSERT_TRUE(batch.Commit());
        EXPECT_EQ(read_text(a), "new a\n");
        EXPECT_EQ(read_text(b), "new b\n");
        EXPECT_EQ(read_text(c), "new c\n");
        EXPECT_EQ(batch.waiting(), 0u);
    }
    EXPECT_EQ(folder(), (std::set<std::string>{"a.csv", "b.csv", "c.csv"}));

    // one that can no longer be written: none is put in place
    {
        shell::OutputBatch batch({dir_.file("out")});
        ASSERT_TRUE(Write(a, "newer a\n"));
        ASSERT_TRUE(Write(b, "newer b\n"));
        fs::permissions(b, fs::perms::owner_read);
        EXPECT_FALSE(batch.Commit());
        EXPECT_EQ(batch.error(), EACCES);
        EXPECT_EQ(batch.failed(), b);
    }
    fs::permissions(b, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_text(a), "new a\n");
    EXPECT_EQ(read_text(b), "new b\n");
    EXPECT_EQ(folder(), (std::set<std::string>{"a.csv", "b.csv", "c.csv"}));
}

// A rename that fails part-way (here the named temporary is gone): the
// outputs before it are in place, and the batch says which.
TEST_F(OutputTempTest, ABatchSaysWhichOutputsItPutInPlaceBeforeARenameFailed) {
    fs::create_directory(dir_.file("out"));
    const std::string a = dir_.file("out/a.csv"), b = dir_.file("out/b.csv");
    shell::OutputBatch batch({dir_.file("out")});
    batch.SetOpenLimit(1);
    ASSERT_TRUE(Write(a, "new a\n"));
    ASSERT_TRUE(Write(b, "new b\n"));
    for (const auto& e : fs::directory_iterator(dir_.file("out"))) fs::remove(e.path());
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(batch.error(), ENOENT);
    EXPECT_EQ(batch.failed(), b);
    EXPECT_EQ(batch.placed(), std::vector<std::string>{a});
    EXPECT_EQ(read_text(a), "new a\n");
    EXPECT_FALSE(fs::exists(b));
}

// The descriptor limit a batch raised to hold its outputs open is put back
// when the batch ends, committed or not: programs started later inherit it.
TEST_F(OutputTempTest, ABatchPutsBackTheDescriptorLimitItRaised) {
    struct rlimit start {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &start), 0);
    if (start.rlim_max != RLIM_INFINITY && start.rlim_max < 1024) GTEST_SKIP() << "hard limit too low";
    struct rlimit low = start;
    low.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    fs::create_directory(dir_.file("out"));
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        {
            shell::OutputBatch batch({dir_.file("out")});
            for (int i = 0; i < 40; ++i) ASSERT_TRUE(Write(dir_.file("out/" + std::to_string(i) + ".csv"), "x\n"));
            struct rlimit now {};
            ::getrlimit(RLIMIT_NOFILE, &now);
            EXPECT_GT(now.rlim_cur, 300u);
            if (commit) {
                EXPECT_TRUE(batch.Commit());
            } else {
                batch.Discard();
            }
            ::getrlimit(RLIMIT_NOFILE, &now);
            EXPECT_EQ(now.rlim_cur, 300u);
        }
    }
    ::setrlimit(RLIMIT_NOFILE, &start);
}

}  // namespace
