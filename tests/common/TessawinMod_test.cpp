/*
 * Checks program-wide parts of the Tessawin module: the starting values of the globals, when
 * Trace_Print writes, the message FileOpenErrorMsg builds from an error number and a file name,
 * and how AtBrellin recognises a developer machine from the environment and a marker file. The
 * fixture makes a folder for this process under the temporary directory and saves USERNAME and
 * COMPUTERNAME. Teardown puts back the environment, the developer site, the status and trace
 * writers and the trace log number, so no test sees another's settings. Writers are set as
 * callbacks that collect what is written into the test's own variables.
 */
#include "common/TessawinMod.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/TextFile.h"

namespace fs = std::filesystem;

namespace {

// Messages end their lines with a carriage return and line feed, so the expected texts are built
// with this.
const std::string CRLF = "\r\n";

class TessawinModTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder's name keeps test runs that overlap from sharing a folder.
        dir_ = fs::temp_directory_path() / ("tessawinmod_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Each variable's value, or the fact that it was unset, is saved, so TearDown can unset a
        // variable that was unset before rather than leave it set to something.
        for (const char* v : {"USERNAME", "COMPUTERNAME"}) {
            const char* old = std::getenv(v);
            saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // These settings are process-wide. Resetting them here keeps one test's developer site,
        // writers or trace log number from reaching the next test.
        tessawin::SetDeveloperSite(tessawin::DefaultDeveloperSite());
        tessawin::SetStatusWriter(nullptr);
        tessawin::SetTraceWriter(nullptr);
        Trace_FileNo = 0;
        std::error_code ec;
        // The error_code form of remove_all keeps a failed removal from throwing during teardown.
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(TessawinModTest, ProgramWideStateStartsEmpty) {
    // The globals start with empty folders, no cancel, the trace log closed and developer mode
    // off.
    EXPECT_EQ(AppFolder, "");
    EXPECT_EQ(TempFolder, "");
    EXPECT_FALSE(SDF_Cancel);
    EXPECT_EQ(Trace_FileNo, 0);
    EXPECT_FALSE(DevMode);
}

TEST_F(TessawinModTest, TracePrintWritesOnlyWhileTheTraceLogIsOpen) {
    std::vector<std::string> lines;
    // Trace_Print writes only when the log number is non-zero and a writer is set. The first two
    // calls each miss one of these, and the last comes after the log is closed, so only the third
    // line reaches the writer.
    Trace_Print("no writer, no log");
    Trace_FileNo = 3;
    Trace_Print("log number set, no writer yet");
    tessawin::SetTraceWriter([&](const std::string& line) { lines.push_back(line); });
    Trace_Print("HMZ A: fn: x");
    Trace_FileNo = 0;
    Trace_Print("log closed");
    EXPECT_EQ(lines, std::vector<std::string>{"HMZ A: fn: x"});
}

TEST_F(TessawinModTest, FileOpenErrorMsgGivesNumberKindNameAndDescription) {
    const std::string in_dir = (dir_ / "out.csv").string();
    const std::string no_dir = (dir_ / "missing" / "out.csv").string();
    // Each case gives the error, either an errno value or one of the module's own codes, together
    // with the kind and name of the file and the number and description the message must carry.
    struct Case {
        int err;
        std::string kind, file;
        int number;
        std::string description;
    } cases[] = {
        {EACCES, "output", in_dir, 70, "Permission denied"}, {EROFS, "output HTML", in_dir, 70, "Permission denied"},
        {ENOENT, "input", in_dir, 53, "File not found"},     {ENOENT, "input", no_dir, 76, "Path not found"},
        {ENOSPC, "output", in_dir, 61, "Disk full"},         {EMFILE, "input", in_dir, 67, "Too many files"},
        {kErrUtf16LE, "input", in_dir, 75,
         "The file is UTF-16 text (little-endian byte-order mark), which is not read. Save it as UTF-8 or ANSI text "
         "and try again."},
        {kErrUtf16BE, "input", in_dir, 75,
         "The file is UTF-16 text (big-endian byte-order mark), which is not read. Save it as UTF-8 or ANSI text "
         "and try again."},
        {kErrUtf16LENoMark, "input", in_dir, 75,
         "The file is UTF-16LE text (no byte-order mark), which is not read. Save it as UTF-8 or ANSI text and try "
         "again."},
        {kErrUtf16BENoMark, "input", in_dir, 75,
         "The file is UTF-16BE text (no byte-order mark), which is not read. Save it as UTF-8 or ANSI text and try "
         "again."},
        {kErrWorkbook, "input", in_dir, 75,
         "The file is a spreadsheet workbook (.xlsx or .ods), not a CSV text file. Open it in the spreadsheet "
         "program and save it with File > Save As, file type \"CSV\" (comma-separated text), then give the .csv "
         "file."},
        {EISDIR, "input", dir_.string(), 75, "Path/File access error (the name is a folder, not a file)"},
        {EINVAL, "input", "/dev/zero", 75, "Path/File access error (the name is a device, not a file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        // The message always has the same shape: "Error N while trying to open KIND file:", then
        // the name on its own line, a blank line and the description. ENOENT gives 53 when the
        // file's folder exists and 76 when it does not, so the path is looked at as well as the
        // number. EROFS gets the same wording as EACCES.
        EXPECT_EQ(FileOpenErrorMsg(c.kind, c.file, c.err), "Error " + std::to_string(c.number) +
                                                               " while trying to open " + c.kind + " file:" + CRLF +
                                                               c.file + CRLF + CRLF + c.description);
    }
}

// An output refused for a read-only file or a folder that takes no files
// says which, not "File not found" nor a bare "Permission denied".
TEST_F(TessawinModTest, FileOpenErrorMsgNamesWhyAnOutputCannotBeWritten) {
    // A file made read-only with mode 0444 lets a refusal of the file itself be told apart from a
    // refusal by its folder.
    const std::string ro = (dir_ / "ro.csv").string();
    std::ofstream(ro) << "x\n";
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    const std::string pipe = (dir_ / "pipe.csv").string();
    // A named pipe, a link to a file that does not exist and a name that is too long are the other
    // kinds of name that an output cannot be written to.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string dangling = (dir_ / "dangling.csv").string();
    std::filesystem::create_symlink("gone.csv", dangling);
    // The last part of this name is 256 characters, more than the usual limit of 255 on Linux file
    // systems.
    const std::string too_long = (dir_ / (std::string(252, 'n') + ".csv")).string();
    struct Case {
        int err;
        std::string kind, file;
        int number;
        std::string description;
    } cases[] = {
        {EACCES, "output", ro, 75, "Path/File access error (the file is read-only)"},
        {ENOENT, "output", "/proc/1/x.csv", 75, "Path/File access error (the folder /proc/1 cannot be written to)"},
        {ENOENT, "output HTML", "/proc/1/x.htm", 75,
         "Path/File access error (the folder /proc/1 cannot be written to)"},
        {ENOENT, "input", "/proc/1/x.csv", 53, "File not found"},
        {EINVAL, "output", pipe, 75, "Path/File access error (the name is a named pipe, not a file)"},
        {ENOENT, "output", dangling, 75,
         "Path/File access error (the name is a link to gone.csv, which does not exist)"},
        {EISDIR, "output", dir_.string(), 75, "Path/File access error (the name is a folder, not a file)"},
        {ENAMETOOLONG, "output", too_long, 75, "Path/File access error (the name is too long)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // For an output, the file itself is examined and the reason named, always under number 75.
        // The same ENOENT for an input in /proc/1 still gives 53, "File not found".
        EXPECT_EQ(FileOpenErrorMsg(c.kind, c.file, c.err), "Error " + std::to_string(c.number) +
                                                               " while trying to open " + c.kind + " file:" + CRLF +
                                                               c.file + CRLF + CRLF + c.description);
    }
}

TEST_F(TessawinModTest, FileOpenErrorMsgReportsTheOpenThatJustFailed) {
    const std::string name = (dir_ / "no such folder" / "x.csv").string();
    // fopen fails because the folder does not exist. The two-argument FileOpenErrorMsg must take
    // its error from that failed open, which gives 76.
    std::FILE* f = std::fopen(name.c_str(), "w");
    ASSERT_EQ(f, nullptr);
    EXPECT_EQ(FileOpenErrorMsg("output", name),
              "Error 76 while trying to open output file:" + CRLF + name + CRLF + CRLF + "Path not found");
}

TEST_F(TessawinModTest, AtBrellinRecognisesTheDevelopersMachines) {
    const std::string marker = (dir_ / "marker.txt").string();
    // marker.txt exists and none.txt does not, so each case either has a marker file or does not.
    std::ofstream(marker) << "dev\n";
    const std::string no_marker = (dir_ / "none.txt").string();
    struct Case {
        std::string user, computer, marker_file;
        bool at;
    } cases[] = {
        {"devuser", "office-pc", marker, true},      // user and marker together
        {"devuser", "office-pc", no_marker, false},  // the user alone is not enough
        {"DevUser", "office-pc", marker, false},     // exact case
        {"someone", "DEV-A", no_marker, true},       // either computer alone
        {"someone", "DEV-B", no_marker, true},      {"someone", "dev-b", marker, false},
        {"someone", "office-pc", marker, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + " " + c.computer + " " + c.marker_file);
        // The site is the user, the marker file and two computer names. As the cases show, the
        // user counts only when the marker file is there, either computer name counts on its own,
        // and every match is case-sensitive.
        tessawin::SetDeveloperSite({"devuser", c.marker_file, "DEV-A", "DEV-B"});
        ::setenv("USERNAME", c.user.c_str(), 1);
        ::setenv("COMPUTERNAME", c.computer.c_str(), 1);
        EXPECT_EQ(AtBrellin(), c.at);
    }
}

TEST_F(TessawinModTest, AtBrellinTellsTheStatusBoxWhenTrue) {
    tessawin::SetDeveloperSite({"devuser", "", "DEV-A", "DEV-B"});
    std::string status;
    // The writer acts like a status box: when append is set it adds the separator and the message
    // to what is already there, and otherwise the message replaces it.
    tessawin::SetStatusWriter([&](const std::string& mes, bool append, const std::string& sep) {
        status = append ? status + sep + mes : mes;
    });
    ::setenv("COMPUTERNAME", "office-pc", 1);
    // A false result writes nothing to the status.
    EXPECT_FALSE(AtBrellin());
    EXPECT_EQ(status, "");
    ::setenv("COMPUTERNAME", "DEV-A", 1);
    // A true result adds AtBrellin to the status after a CRLF separator.
    EXPECT_TRUE(AtBrellin());
    EXPECT_EQ(status, CRLF + "AtBrellin");
    // Without a window, nothing is written and nothing fails.
    tessawin::SetStatusWriter(nullptr);
    EXPECT_TRUE(AtBrellin());
}

}  // namespace
