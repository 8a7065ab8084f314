// Paths, file and folder tests, newest-by-name lookups and Shell_Command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/Brellinlib.h"
#include "platform/shell/shell.h"
#include "tests/support/headless.h"

namespace {

namespace fs = std::filesystem;

// Feeds each row's path to the five path helpers. The rows show that only "/" separates parts, so
// a backslash or "c:" stays inside a name. AddBackslash trims, turning "   " into "" and "
// /data/in" into "/data/in/", while FolderPart and RemoveExtension keep the leading blanks.
// RemoveExtension cuts at the last dot of the whole path, so "/my.data/readme" becomes "/my".
// FileBaseName takes the name part first and gives "readme".
TEST(PathParts, Table) {
    struct Case {
        std::string path, add_backslash, file_name, folder, no_ext, base;
    };
    const Case cases[] = {
        {"", "", "", "", "", ""},
        {"   ", "", "   ", "", "   ", "   "},
        {"  /data/in", "/data/in/", "in", "  /data/", "  /data/in", "in"},
        {"/data/in/", "/data/in/", "", "/data/in/", "/data/in/", ""},
        {"/data/in/x.csv", "/data/in/x.csv/", "x.csv", "/data/in/", "/data/in/x", "x"},
        {"report.v2.csv", "report.v2.csv/", "report.v2.csv", "", "report.v2", "report.v2"},
        {"/my.data/readme", "/my.data/readme/", "readme", "/my.data/", "/my", "readme"},
        {"c:name", "c:name/", "c:name", "", "c:name", "c:name"},
        {"a\\b.txt", "a\\b.txt/", "a\\b.txt", "", "a\\b", "a\\b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddBackslash(c.path), c.add_backslash) << "[" << c.path << "]";
        EXPECT_EQ(FileNamePart(c.path), c.file_name) << "[" << c.path << "]";
        EXPECT_EQ(FolderPart(c.path), c.folder) << "[" << c.path << "]";
        EXPECT_EQ(RemoveExtension(c.path), c.no_ext) << "[" << c.path << "]";
        EXPECT_EQ(FileBaseName(c.path), c.base) << "[" << c.path << "]";
    }
}

// Gives each test a fresh folder under the system temporary folder, held in dir_ with a trailing
// slash so paths are built by plain concatenation; TearDown removes it with everything the test
// put inside.
class DiskTest : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        std::string tmpl = (fs::temp_directory_path() / "tw_files_XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in tmpl's own buffer, so afterwards tmpl names the folder it
        // created; on a null return no folder exists and the test stops.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = AddBackslash(tmpl);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        HeadlessTest::TearDown();
    }
    std::string Make(const std::string& name, const std::string& text = "x\n") {
        std::ofstream(dir_ + name) << text;
        return dir_ + name;
    }
    std::string Folder(const std::string& name) {
        fs::create_directories(dir_ + name);
        return dir_ + name;
    }
    std::string dir_;
};

// Wildcards match without regard to case ("hmz_data_*.MDB" finds the file), yet an exact name in
// another case is not found. A wildcard skips a name starting with a dot, so "*.csv" misses
// ".hidden.csv", which its exact name finds. A folder answers only FolderExists, with or without
// its slash, and an empty or blank path counts as a folder.
TEST_F(DiskTest, ExistenceTests) {
    Make("HMZ_Data_201904.mdb");
    Make(".hidden.csv");
    Folder("sub");
    struct Case {
        std::string path;
        bool file, folder;
    };
    const Case cases[] = {
        {dir_ + "HMZ_Data_201904.mdb", true, false},
        {dir_ + "hmz_data_*.MDB", true, false},
        {dir_ + "HMZ_Data_2019??.mdb", true, false},
        {dir_ + "*.*", true, false},
        {dir_ + "*.csv", false, false},
        {dir_ + ".hidden.csv", true, false},
        {dir_ + "hmz_data_201904.mdb", false, false},
        {dir_ + "sub", false, true},
        {dir_ + "sub/", false, true},
        {dir_ + "missing", false, false},
        {dir_ + "missing/*.mdb", false, false},
        {"", false, true},
        {"   ", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.file) << c.path;
        EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
    }
}

// What an input that is no file is, said instead of "not found".
TEST_F(DiskTest, NotFoundWordsNameWhatIsThereInstead) {
    Make("plain.csv");
    Folder("sub");
    ASSERT_EQ(::mkfifo((dir_ + "pipe.csv").c_str(), 0644), 0);
    const struct {
        std::string path, words;
    } cases[] = {
        {dir_ + "missing.csv", "Not found."},
        {dir_ + "sub", "Is a folder, not a file."},
        {dir_ + "pipe.csv", "Is a named pipe, not a file."},
        {"/dev/zero", "Is a device, not a file."},
    };
    for (const auto& c : cases) EXPECT_EQ(NotFoundWords(c.path), c.words) << c.path;
    // With false as second argument the same words start in lower case.
    EXPECT_EQ(NotFoundWords(dir_ + "pipe.csv", false), "is a named pipe, not a file.");
}

// Names of one file, existing or not yet: through "..", a link or a folder
// given twice; names of other files, or of the same name in another case.
TEST_F(DiskTest, SameFileThroughOtherNames) {
    const std::string a = Make("a.csv");
    Folder("sub");
    fs::create_symlink(a, dir_ + "link.csv");
    struct Case {
        std::string x, y;
        bool same;
    };
    // new.csv is never created, so those rows compare names with nothing on disk behind them.
    const Case cases[] = {
        {a, a, true},
        {a, dir_ + "sub/../a.csv", true},
        {a, dir_ + "link.csv", true},
        {a, dir_ + "./a.csv", true},
        {dir_ + "new.csv", dir_ + "sub/../new.csv", true},
        {a, dir_ + "A.csv", false},
        {a, dir_ + "sub/a.csv", false},
        {dir_ + "new.csv", dir_ + "new2.csv", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameFile(c.x, c.y), c.same) << c.x << " / " << c.y;
}

// FolderWritable must leave the folder as it found it. After a probe the folder is still empty.
// With a user's temp$$.tmp present it still answers true, and that file keeps its text and stays
// the only entry. A missing folder is not writable.
TEST_F(DiskTest, FolderWritable) {
    EXPECT_TRUE(FolderWritable(dir_));
    EXPECT_TRUE(FolderWritable(dir_.substr(0, dir_.size() - 1))) << "without its slash";
    EXPECT_TRUE(fs::is_empty(dir_));
    Make("temp$$.tmp", "the user's");  // not ours to overwrite
    EXPECT_TRUE(FolderWritable(dir_));
    std::ifstream kept(dir_ + "temp$$.tmp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    EXPECT_FALSE(FolderWritable(dir_ + "missing"));
}

// The last match by name comes back as its name part, spelled as on disk. For "HMZ_Data_*.mdb" the
// candidates are 201712.MDB, 201804 and 201904, so 201904 wins; the .txt file and the folder are
// left out. For "Data_*" the folders Data_2018, Data_2019 and data_2020 compete, the file
// Data_2099 is skipped, and data_2020 wins.
TEST_F(DiskTest, NewestByName) {
    for (const char* n : {"HMZ_Data_201804.mdb", "HMZ_Data_201904.mdb", "HMZ_Data_201712.MDB", "HMZ_Data_2019.txt"})
        Make(n);
    Folder("HMZ_Data_202104.mdb");  // a folder is not a file
    Folder("Data_2018");
    Folder("data_2020");
    Folder("Data_2019");
    Make("Data_2099");  // a file is not a folder

    EXPECT_EQ(Last_File_Matching(dir_ + "HMZ_Data_*.mdb"), "HMZ_Data_201904.mdb");
    EXPECT_EQ(Last_File_Matching(dir_ + "hmz_data_2017*"), "HMZ_Data_201712.MDB");
    EXPECT_EQ(Last_File_Matching(dir_ + "*.none"), "");
    EXPECT_EQ(Last_File_Matching(dir_ + "missing/*.mdb"), "");
    EXPECT_EQ(Last_File_Matching(""), "");
    EXPECT_EQ(Last_Folder_Matching(dir_ + "Data_*"), "data_2020");
    EXPECT_EQ(Last_Folder_Matching(dir_ + "DATA_2018"), "Data_2018") << "the name on disk";
    // A name without wildcards is still matched regardless of case here, unlike FileExists above.
    EXPECT_EQ(Last_File_Matching(dir_ + "hmz_data_201804.MDB"), "HMZ_Data_201804.mdb");
    EXPECT_EQ(Last_File_Matching(dir_ + "data_2018"), "") << "a folder is not a file";
    EXPECT_EQ(Last_Folder_Matching(dir_ + "Data_2018"), "Data_2018");
    EXPECT_EQ(Last_Folder_Matching(dir_ + "*.zip"), "");
}

// Every match, with the name as it is on disk, whatever the pattern's case.
TEST_F(DiskTest, EveryFileMatching) {
    // Files_Matching lists every matching file by its disk spelling and leaves out the folder; the
    // vector comparison also fixes the order, here the upper-case spelling first.
    for (const char* n : {"TRgeo_HMZ201807_SegGeometry.mdb", "trgeo_hmz200806_seggeometry.MDB", "TRgeo_HMZ.txt"})
        Make(n);
    Folder("TRgeo_HMZ209901_SegGeometry.mdb");  // a folder is not a file
    EXPECT_EQ(Files_Matching(dir_ + "TRgeo_HMZ*_SegGeometry.mdb"),
              (std::vector<std::string>{"TRgeo_HMZ201807_SegGeometry.mdb", "trgeo_hmz200806_seggeometry.MDB"}));
    EXPECT_TRUE(Files_Matching(dir_ + "*.none").empty());
    EXPECT_TRUE(Files_Matching(dir_ + "missing/*.mdb").empty());
    EXPECT_TRUE(Files_Matching("").empty());
}

// Windows patterns know only "*" and "?": brackets and backslashes are
// characters of the name like any other.
TEST_F(DiskTest, PatternsHaveNoCharacterClassesOrEscapes) {
    // The expected answers show "[" and "\" matched as themselves. "s*g*1*" matches both seg1.csv
    // and seg[1].csv, and seg[1].csv comes back as the last. "seg[s]*" and "seg[a-z]*" match
    // nothing because no name holds those brackets.
    for (const char* n : {"seg[1].csv", "seg1.csv", "segs.csv", "back\\slash.txt"}) Make(n);
    struct Case {
        std::string pattern, last;
        bool exists;
    };
    const Case cases[] = {
        {"seg[1]*", "seg[1].csv", true},
        {"SEG[1].*", "seg[1].csv", true},
        {"seg[s]*", "", false},
        {"seg[a-z]*", "", false},
        {"back\\s*", "back\\slash.txt", true},
        {"seg?.csv", "segs.csv", true},
        {"s*g*1*", "seg[1].csv", true},
        {"*", "segs.csv", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Last_File_Matching(dir_ + c.pattern), c.last) << c.pattern;
        EXPECT_EQ(FileExists(dir_ + c.pattern), c.exists) << c.pattern;
    }
}

// A child process that holds a lock on a file until it is told to go.
class LockHolder {
public:
    enum Kind { Fcntl, Flock };
    // The parent goes on only after the child writes one byte on the ready pipe, so when the
    // constructor returns the lock is either in place or known to have failed. The lock must live
    // in another process: fcntl locks belong to a process, and a process does not see its own
    // fcntl locks as conflicts.
    LockHolder(const std::string& path, Kind kind) {
        int ready[2], go[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(go), 0);
        pid_ = fork();
        if (pid_ == 0) {
            // The child closes its copy of go's write end so that, once the parent closes go_, no
            // write end is left and the read below returns at end of file instead of waiting
            // forever.
            close(ready[0]);
            close(go[1]);
            int fd = open(path.c_str(), O_RDWR);
            bool ok = fd >= 0;
            if (ok && kind == Fcntl) {
                // Zeroed l_start and l_len lock the whole file; F_SETLK fails at once rather than
                // waiting if another lock is in the way.
                struct flock fl {};
                fl.l_type = F_WRLCK;
                fl.l_whence = SEEK_SET;
                ok = fcntl(fd, F_SETLK, &fl) == 0;
            } else if (ok) {
                ok = flock(fd, LOCK_EX) == 0;
            }
            char c = ok ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            (void)!read(go[0], &c, 1);
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        char c = 'n';
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        locked_ = c == 'y';
    }
    // Closing go_ lets the child finish; its locks go with its descriptors, and waitpid waits for
    // that, so the file is free once the destructor returns.
    ~LockHolder() {
        close(go_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool locked_ = false;
};

// FileStatus gives -1 for an empty name, a missing file or a folder, 0 for a free file, and 1
// while another process holds an fcntl or flock lock.
TEST_F(DiskTest, FileStatusOfFreeMissingAndLockedFiles) {
    const std::string f = Make("volumes.xlsx");
    EXPECT_EQ(FileStatus(dir_ + "absent.xlsx"), -1);
    EXPECT_EQ(FileStatus(""), -1);
    EXPECT_EQ(FileStatus(dir_), -1) << "a folder is no file";
    EXPECT_EQ(FileStatus(f), 0);
    for (auto kind : {LockHolder::Fcntl, LockHolder::Flock}) {
        {
            LockHolder holder(f, kind);
            ASSERT_TRUE(holder.locked());
            EXPECT_EQ(FileStatus(f), 1) << (kind == LockHolder::Fcntl ? "fcntl" : "flock");
        }
        EXPECT_EQ(FileStatus(f), 0) << "free again once the holder is gone";
    }
}

TEST_F(DiskTest, FileStatusSeesOfficeLockFiles) {
    const std::string f = Make("report.xlsx");
    for (const char* lock : {".~lock.report.xlsx#", "~$report.xlsx"}) {
        Make(lock);
        EXPECT_EQ(FileStatus(f), 1) << lock;
        fs::remove(dir_ + lock);
        EXPECT_EQ(FileStatus(f), 0) << lock;
    }
}

// A file that cannot be opened for writing counts as locked. Root ignores permission bits, so when
// run as root the check happens in a child that first drops to an ordinary user.
TEST_F(DiskTest, FileStatusOfAFileThatCannotBeOpenedForWriting) {
    const std::string f = Make("readonly.csv");
    fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (geteuid() != 0) {
        EXPECT_EQ(FileStatus(f), 1);
        return;
    }
    // Permissions do not bind root: ask as an ordinary user in a child.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the user id is no longer root, the process may not change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int16_t st = FileStatus(f);
        // Exit codes: 0 for the expected 1, 3 when the child sees no file at all, 1 for any other
        // status, and 2 when giving up root failed.
        _exit(st == 1 ? 0 : st == -1 ? 3 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the temporary folder is out of an ordinary user's reach";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become an ordinary user";
}

// FileHeldOpen is true only for an existing file that a lock file beside it, or another process's
// lock, marks as in use. Unlike FileStatus, it does not count a read-only file as held, and none
// of these calls may show a box.
TEST_F(DiskTest, AFileIsHeldOpenOnlyWhileAnotherProgramHoldsIt) {
    const std::string f = Make("report.csv");
    EXPECT_FALSE(FileHeldOpen(f));
    EXPECT_FALSE(FileHeldOpen(dir_ + "absent.csv"));
    EXPECT_FALSE(FileHeldOpen(""));
    EXPECT_FALSE(FileHeldOpen(dir_)) << "a folder is no file";
    for (const char* lock : {".~lock.report.csv#", "~$report.csv"}) {
        Make(lock);
        EXPECT_TRUE(FileHeldOpen(f)) << lock;
        EXPECT_FALSE(FileHeldOpen(dir_ + "absent.csv")) << "a lock file alone holds nothing: " << lock;
        fs::remove(dir_ + lock);
    }
    for (auto kind : {LockHolder::Fcntl, LockHolder::Flock}) {
        LockHolder holder(f, kind);
        ASSERT_TRUE(holder.locked());
        EXPECT_TRUE(FileHeldOpen(f)) << (kind == LockHolder::Fcntl ? "fcntl" : "flock");
    }
    EXPECT_FALSE(FileHeldOpen(f)) << "free again once the holder is gone";
    // Not writable is not held: no one can close it to let us in.
    fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(FileHeldOpen(f));
    EXPECT_TRUE(ui_->shown.empty());
}

// The pattern's wildcard matches report.xlsx, but no file has the pattern's literal name, and the
// box text shows the call meeting error 2. Such an error is not the missing-file -1: FileStatus
// shows a warning box and answers 1.
TEST_F(DiskTest, FileStatusWarnsOfOtherErrorsAndCountsTheFileLocked) {
    Make("report.xlsx");
    const std::string pattern = dir_ + "*.XLSX";
    ui_->ExpectMsgBox(ui::vbOK, "Error 2: No such file or directory\nencountered in function FileStatus for file:\n" +
                                    pattern + "\n(Setting status to 1 (Locked).");
    EXPECT_EQ(FileStatus(pattern), 1);
    ASSERT_EQ(ui_->shown.size(), 1u);
    EXPECT_EQ(ui_->shown[0].title, "FileStatus Error");
    EXPECT_EQ(ui_->shown[0].buttons, ui::vbExclamation);
}

// Each test installs a RecordingLauncher so Shell_Command's launches are recorded instead of run;
// TearDown passes nullptr so later tests do not see this one.
class ShellCommandTest : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        launcher_ = std::make_shared<shell::RecordingLauncher>();
        shell::SetLauncher(launcher_);
    }
    void TearDown() override {
        shell::SetLauncher(nullptr);
        HeadlessTest::TearDown();
    }
    std::shared_ptr<shell::RecordingLauncher> launcher_;
};

TEST_F(ShellCommandTest, ArgumentVectors) {
    using Argv = std::vector<std::string>;
    struct Case {
        std::string program, args;
        Argv argv;
    };
    const Case cases[] = {
        {"Notepad", "/opt/tessawin/readme.txt", {"xdg-open", "/opt/tessawin/readme.txt"}},
        {"notepad.exe", " /my docs/HMZhelp.txt ", {"xdg-open", "/my docs/HMZhelp.txt"}},
        {"sort", "\"/a b/x.csv\"", {"sort", "/a b/x.csv"}},
        {"cmd.exe /C \"/opt/google earth/googleearth\"", "/out/x.kml", {"/opt/google earth/googleearth", "/out/x.kml"}},
        {"viewer -q", "", {"viewer", "-q"}},
        {"echo", "a; rm -rf /", {"echo", "a; rm -rf /"}},
    };
    for (const auto& c : cases) {
        launcher_->calls.clear();
        Shell_Command(c.program, c.args, vbNormalFocus);
        ASSERT_EQ(launcher_->calls.size(), 1u) << c.program;
        EXPECT_EQ(launcher_->calls[0].argv, c.argv) << c.program;
        EXPECT_FALSE(launcher_->calls[0].wait) << c.program;
    }
}

TEST_F(ShellCommandTest, StartFailureIsReported) {
    // A launch that did not start, with ENOENT. The box quotes the error's number and text, then
    // the program and its arguments joined by a space.
    launcher_->result = shell::LaunchResult{false, ENOENT, "No such file or directory", -1};
    ui_->ExpectMsgBox(ui::vbOK,
                      "Error: 2 - No such file or directory\nwhen shelling command: nosuchprog x.txt\n\n"
                      "This probably means the program file cannot be found.\n"
                      "Note that unless the program is an EXE file, its extension\n(e.g. .com or .bat) must be "
                      "included.");
    Shell_Command("nosuchprog", "x.txt", vbNormalFocus);
    ASSERT_EQ(ui_->shown.size(), 1u);
    EXPECT_EQ(ui_->shown[0].buttons, ui::vbExclamation);
    EXPECT_EQ(ui_->shown[0].title, ui::kProgramTitle);
}

TEST_F(ShellCommandTest, EmptyProgramIsReportedWithoutStartingAnything) {
    ui_->ExpectMsgBox(ui::vbOK, "when shelling command:");
    Shell_Command("  ", "x.txt", vbNormalFocus);
    EXPECT_TRUE(launcher_->calls.empty());
}

TEST_F(DiskTest, ShellCommandStartsARealProgramWithoutAShell) {
    // The argument holds shell syntax; a shell would create the file.
    const std::string marker = dir_ + "made_by_a_shell";
    Shell_Command("true", "; touch " + marker, vbHide);
    // started shows that programs really launch here, so the missing marker means no shell ever
    // read the "touch" in the argument.
    auto r = shell::RunAndWait({"true"});
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
