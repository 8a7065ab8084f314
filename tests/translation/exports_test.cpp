// The entry points as the program sees them: the shared library loaded by
// name, real fixed-width buffers, one-byte flags.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "tests/support/child_test.h"
#include "tests/translation/tr_library.h"
#include "tests/translation/tr_support.h"
#include "translation/Hemzshift8.h"

namespace {

using trtest::Library;

class Exports : public ::testing::Test {
protected:
    // Runs once for the whole suite. It creates the work folder, loads the shared library by name
    // into lib_, and writes the data set, keeping its folder path in data_.
    // ASSERT_NO_FATAL_FAILURE ends setup here if loading failed.
    static void SetUpTestSuite() {
        trtest::work_dir();
        ASSERT_NO_FATAL_FAILURE(trtest::load_library(HEMZSHIFT8_LIBRARY, lib_));
        data_ = new std::string(trtest::write_data_set().string());
    }
    void SetUp() override {
        // A failed load fails each test here, instead of letting it call through null entry
        // points.
        ASSERT_NE(lib_.handle, nullptr);
        // Re-initialising before every test undoes state a previous test left:
        // TargetFromALongerBuffer sets a target, and MissingTablesComeBackThroughTheErrorExport
        // points at a folder with no tables.
        init(2);
    }
    // Calls the init export the way the program does: every number by address, every string as a
    // pointer plus a length. It then reads the error export, and any number other than 0 fails the
    // test. The message is built from all 80 bytes of the fixed-width buffer.
    void init(int32_t ndp, const char* target = nullptr, int32_t target_len = 0) {
        lib_.init(&ndp, target, target_len, data_->data(), static_cast<int32_t>(data_->size()));
        int32_t number = -1;
        char msg[80];
        lib_.error(&number, msg, sizeof msg);
        ASSERT_EQ(number, 0) << std::string(msg, sizeof msg);
    }
    static Library lib_;
    static std::string* data_;
};
Library Exports::lib_;
std::string* Exports::data_ = nullptr;

// Lists the library's defined dynamic symbols with nm. The set must equal exactly these eleven
// entry points, so any other exported helper fails the test.
TEST_F(Exports, OnlyTheEntryPointsAreExported) {
    std::string cmd = std::string(NM_PROGRAM) + " -D --defined-only " + HEMZSHIFT8_LIBRARY;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // An nm line ends with the name after its last blank, and the one-letter symbol kind sits
        // just before that blank.
        std::size_t sp = s.rfind(' ');
        std::string name = s.substr(sp + 1);
        // Cutting at '@' makes versioned symbol names compare bare.
        std::size_t at = name.find('@');
        if (at != std::string::npos) name.erase(at);
        char kind = sp >= 1 ? s[sp - 1] : '?';
        if (kind == 'A') continue;  // version nodes
        names.insert(name);
    }
    // pclose returns nm's exit status; a failed nm would leave the set incomplete.
    ASSERT_EQ(::pclose(p), 0);
    const std::set<std::string> expected = {"DLL_HEMZSHIFT_INIT",          "DLL_HEMZSHIFT",
                                            "DLL_HEMZSHIFT_TO_HMZVERSION", "DLL_HEMZSHIFT_ALL",
                                            "DLL_HEMZSHIFT_GET_DETAIL",    "DLL_HEMZSHIFT_CHECK_LOCN",
                                            "DLL_HEMZSHIFT_SEG34",         "DLL_HEMZSHIFT_GET_LAST_TARGET",
                                            "DLL_HEMZSHIFT_GET_END_DATE",  "DLL_HEMZSHIFT_GET_ERROR",
                                            "DLL_HEMZSHIFT_GET_LOG_PATH"};
    EXPECT_EQ(names, expected);
}

// Calls forward as a fixed-width caller would. Each output flag pointer is the address of a
// two-byte variable, so the test can see how many bytes the library writes.
TEST_F(Exports, ForwardWithFixedWidthBuffersAndOneByteFlags) {
    char seg[6] = {'#', '#', '#', '#', '#', '#'};
    float km_in = 6.0f, km = 0;
    uint16_t obs = 0, split = 0x1234;  // two-byte Booleans of the caller
    int32_t steps = -1;
    // Output segment length 6 on a 6-byte buffer, input lengths passed separately from the
    // strings.
    lib_.forward("2018-06-01", 10, "0100", 4, " ", 1, &km_in, seg, 6, &km, reinterpret_cast<uint8_t*>(&obs), &steps,
                 reinterpret_cast<uint8_t*>(&split));
    EXPECT_EQ(std::string(seg, 6), "0400##");  // four characters, the rest untouched
    EXPECT_FLOAT_EQ(km, 0.6f);
    EXPECT_EQ(steps, 2);
    // Only one byte of each flag is written. On a little-endian host, 0xFF into the low byte turns
    // obs from 0 into 0x00FF. Likewise, 0 into the low byte turns split from 0x1234 into 0x1200.
    EXPECT_EQ(obs, 0x00FF);
    EXPECT_EQ(split, 0x1200);

    char shorter[4] = {'#', '#', '#', '#'};
    // Same call with a segment length of 2 on a 4-byte buffer.
    lib_.forward("2018-06-01", 10, "0100", 4, " ", 1, &km_in, shorter, 2, &km, reinterpret_cast<uint8_t*>(&obs), &steps,
                 reinterpret_cast<uint8_t*>(&split));
    EXPECT_EQ(std::string(shorter, 4), "04##");  // never past the caller's length

    // Inputs are read only within their lengths.
    char date[10];
    // date has no terminator, segment "020" is 3 long and the third string is 0 long, so anything
    // read past a given length would show.
    std::memcpy(date, "2018-06-01", 10);
    lib_.forward(date, 10, "020", 3, "", 0, &km_in, seg, 4, &km, reinterpret_cast<uint8_t*>(&obs), &steps,
                 reinterpret_cast<uint8_t*>(&split));
    // The three-character segment comes back blank-padded to the caller's 4, with no steps taken.
    EXPECT_EQ(std::string(seg, 4), "020 ");
    EXPECT_EQ(steps, 0);
}

TEST_F(Exports, ToVersionAllAndDetail) {
    char seg[4];
    float km_in = 1.21f, km = 0;
    // Both flags start at 7, so a written 0 is visible.
    uint8_t obs = 7, split = 7;
    int32_t steps = -1;
    lib_.to_version("2021-03-01", 10, "0100", 4, " ", 1, &km_in, "201901    ", 10, seg, 4, &km, &obs, &steps, &split);
    EXPECT_EQ(std::string(seg, 4), "0100");
    EXPECT_FLOAT_EQ(km, 1.1f);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(obs, 0);
    EXPECT_EQ(split, 0);

    int32_t mode = -1, status = 99;
    // all writes Hemzshift_Detail.txt into the work folder. Its step lines are numbered as
    // detail's index is, so line -2 is checked here and read back through detail next.
    lib_.all(&mode, "2021-03-01", 10, "0100", 4, " ", 1, &km_in, &status);
    EXPECT_EQ(status, 0);
    const std::string report = trtest::read_file(trtest::work_dir() / "Hemzshift_Detail.txt");
    EXPECT_NE(report.find(" -2: 201901   2019-01-01  0100   1.10"), std::string::npos) << report;

    // detail reads step -2 of the last all call. Its values must match the report line: version,
    // date, segment and 1.10.
    int32_t i = -2;
    uint8_t present = 0;
    char version[12], eff[12], dseg[4], text[6];
    std::memset(version, '#', sizeof version);
    std::memset(eff, '#', sizeof eff);
    float dkm = 0;
    lib_.detail(&i, &present, version, 12, eff, 12, dseg, 4, &dkm, &obs, &split, text, 6);
    EXPECT_EQ(present, 0xFF);
    EXPECT_EQ(std::string(version, 12), "201901    ##");  // exactly 10 written
    EXPECT_EQ(std::string(eff, 12), "2019-01-01##");
    EXPECT_EQ(std::string(dseg, 4), "0100");
    EXPECT_FLOAT_EQ(dkm, 1.1f);

    // Index 6 is refused: version gets the marker text, dkm gets -9, and present keeps its
    // caller's value.
    i = 6;
    present = 0x55;
    dkm = 0;
    lib_.detail(&i, &present, version, 12, eff, 12, dseg, 4, &dkm, &obs, &split, text, 6);
    EXPECT_EQ(std::string(version, 10), "* BAD i * ");
    EXPECT_EQ(dkm, -9.0f);
    EXPECT_EQ(present, 0x55);  // left as it was

    // An index the routine accepts but with no recorded step clears present and blanks version.
    // The text buffer is left alone.
    i = 4;  // no such step
    std::memcpy(text, "KEEPME", 6);
    lib_.detail(&i, &present, version, 12, eff, 12, dseg, 4, &dkm, &obs, &split, text, 6);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(std::string(version, 10), std::string(10, ' '));
    EXPECT_EQ(dkm, -9.0f);
    EXPECT_EQ(std::string(text, 6), "KEEPME");

    ::setenv("HEMZSHIFT_VIEWER", "true", 1);
    // With the viewer variable set to the true command, mode -2 launches a program that exits at
    // once and needs no display.
    mode = -2;
    lib_.all(&mode, "2021-03-01", 10, "0100", 4, " ", 1, &km_in, &status);
    EXPECT_GT(status, 32);
    ::unsetenv("HEMZSHIFT_VIEWER");

    // An unknown mode leaves status exactly as the caller set it.
    mode = -9;
    status = 1234;
    lib_.all(&mode, "2021-03-01", 10, "0100", 4, " ", 1, &km_in, &status);
    EXPECT_EQ(status, 1234);
}

TEST_F(Exports, CheckEndDateLastTargetAndSeg34) {
    float km = 12.3455f;
    int32_t status = 0;
    lib_.check("201801    ", 10, "0700", 4, &km, &status);
    EXPECT_EQ(status, 2);

    char end[12];
    std::memset(end, '#', sizeof end);
    // end_date writes 10 characters into a 12-byte buffer, leaving the last two marks.
    lib_.end_date("0200", 4, end, 12);
    EXPECT_EQ(std::string(end, 12), "2018-12-31##");

    char last[12];
    // After init with no target, the last target reads back as 202101, blank-padded to the
    // buffer's full 12.
    lib_.last_target(last, 12);
    EXPECT_EQ(std::string(last, 12), "202101      ");
    char six[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    // With a length of 6, only six bytes of the eight-byte buffer change.
    lib_.last_target(six, 6);
    EXPECT_EQ(std::string(six, 8), "202101##");

    struct {
        const char* in;
        const char* out;
    } cases[] = {{"123 ", "0123"}, {"1234", "1234"}, {"12  ", "012 "}};
    // seg34 edits each four-byte segment in place; for example "12  " becomes "012 ".
    for (const auto& c : cases) {
        char s[4];
        std::memcpy(s, c.in, 4);
        lib_.seg34(s, 4);
        EXPECT_EQ(std::string(s, 4), c.out) << c.in;
    }
}

TEST_F(Exports, NotANumberKmIsUncovered) {
    char seg[4];
    // A NaN km is answered with the "ERR " segment and km -2 from forward, and with status -2 from
    // check.
    float km_in = std::nanf(""), km = 0;
    uint8_t obs, split;
    int32_t steps;
    lib_.forward("2018-06-01", 10, "0100", 4, " ", 1, &km_in, seg, 4, &km, &obs, &steps, &split);
    EXPECT_EQ(std::string(seg, 4), "ERR ");
    EXPECT_EQ(km, -2.0f);
    int32_t status = 0;
    lib_.check("201801    ", 10, "0100", 4, &km_in, &status);
    EXPECT_EQ(status, -2);
}

TEST_F(Exports, TargetFromALongerBuffer) {
    // The target comes in a 12-byte blank-padded buffer, so init must honour the length it is
    // given; the result then differs from the default target's.
    init(2, "202001      ", 12);
    char seg[4];
    float km_in = 1.0f, km = 0;
    uint8_t obs, split;
    int32_t steps;
    lib_.forward("2018-06-01", 10, "0100", 4, " ", 1, &km_in, seg, 4, &km, &obs, &steps, &split);
    EXPECT_FLOAT_EQ(km, 1.1f);
    EXPECT_EQ(steps, 2);
}

TEST_F(Exports, NullArgumentsDoNoHarm) {
    // Every pointer is null; passing only requires that no call crashes the process.
    lib_.forward(nullptr, 10, nullptr, 4, nullptr, 1, nullptr, nullptr, 4, nullptr, nullptr, nullptr, nullptr);
    lib_.to_version(nullptr, 10, nullptr, 4, nullptr, 1, nullptr, nullptr, 10, nullptr, 4, nullptr, nullptr, nullptr,
                    nullptr);
    lib_.all(nullptr, nullptr, 10, nullptr, 4, nullptr, 1, nullptr, nullptr);
    lib_.detail(nullptr, nullptr, nullptr, 10, nullptr, 10, nullptr, 4, nullptr, nullptr, nullptr, nullptr, 6);
    lib_.check(nullptr, -5, nullptr, -1, nullptr, nullptr);
    lib_.seg34(nullptr, 4);
    lib_.last_target(nullptr, 12);
    lib_.end_date(nullptr, 4, nullptr, 10);
    lib_.error(nullptr, nullptr, 10);
    int32_t number = -1;
    // A null message buffer with length 0 still lets the number come back, and after a good init
    // that number is 0.
    lib_.error(&number, nullptr, 0);
    EXPECT_EQ(number, 0);
}

TEST_F(Exports, MissingTablesComeBackThroughTheErrorExport) {
    const std::string missing = (trtest::work_dir() / "no_tables_here").string();
    int32_t ndp = 2;
    // Points init at a folder that does not exist; SetUp of the next test re-initialises with the
    // real data.
    lib_.init(&ndp, nullptr, 0, missing.data(), static_cast<int32_t>(missing.size()));
    int32_t number = 0;
    char msg[512];  // room for the folder's full name, however deep TMPDIR lies
    lib_.error(&number, msg, sizeof msg);
    // Error number 1, with a message that starts with the open failure and names the first table
    // that could not be opened.
    EXPECT_EQ(number, 1);
    EXPECT_EQ(std::string(msg, 17), "*** Open Error: 2");
    EXPECT_NE(std::string(msg, sizeof msg).find("HMZ_Transform_Group.csv"), std::string::npos);

    char seg[4];
    float km_in = 1.0f, km = 0;
    uint8_t obs, split;
    int32_t steps;
    // After the failed init, forward answers with "ERR " and km -4, check with status -1, and the
    // log also holds the open error.
    lib_.forward("2018-06-01", 10, "0100", 4, " ", 1, &km_in, seg, 4, &km, &obs, &steps, &split);
    EXPECT_EQ(std::string(seg, 4), "ERR ");
    EXPECT_EQ(km, -4.0f);
    int32_t status = 5;
    lib_.check("201801    ", 10, "0100", 4, &km_in, &status);
    EXPECT_EQ(status, -1);
    const std::string log = trtest::read_file(trtest::log_file());
    EXPECT_NE(log.find("*** Open Error: 2"), std::string::npos);
}

// The log is not written out after every call, but nothing of it is lost: a
// process that makes many calls and exits has every call in its log. The
// child links its log where the parent reads it, since its own folder goes
// with it.
TEST_F(Exports, TheLogHoldsEveryCallAtExit) {
    // The link name carries this process's id, so parallel runs do not share it.
    const trtest::fs::path link = trtest::fs::temp_directory_path() / ("tw_log_" + std::to_string(::getpid()));
    // Reruns this same test binary with only the child test selected, passing the link path in
    // TW_LOG_LINK.
    ASSERT_NO_FATAL_FAILURE(testsupport::RunChildTest(trtest::fs::read_symlink("/proc/self/exe"),
                                                      "Exports.ChildMakesManyCallsAndExits", "TW_LOG_LINK", link));
    // Read only after the child has exited, so everything it flushed at exit is in the file.
    const std::string log = trtest::read_file(link);
    trtest::fs::remove(link);
    std::size_t n = 0;
    // Counts the child's entries; starting each search at at + 1 moves past the match just found.
    for (std::size_t at = log.find("CHECK_LOCN Enter: 201888"); at != std::string::npos;
         at = log.find("CHECK_LOCN Enter: 201888", at + 1))
        ++n;
    EXPECT_EQ(n, 500u);
}

TEST_F(Exports, ChildMakesManyCallsAndExits) {
    const char* link = std::getenv("TW_LOG_LINK");
    // Does nothing in a normal run; only the parent test sets TW_LOG_LINK.
    if (!link) GTEST_SKIP() << "run by TheLogHoldsEveryCallAtExit";
    float km = 1.0f;
    int32_t status = 0;
    // Version 201888 marks this child's entries, so the parent can count exactly its 500 calls.
    for (int i = 0; i < 500; ++i) lib_.check("201888    ", 10, "0100", 4, &km, &status);
    // A hard link shares the log's file, so whatever is written to the log at exit, after this
    // call, still reaches the path the parent reads, even once the child's folder is removed.
    ASSERT_EQ(::link((trtest::log_file()).c_str(), link), 0);
}

}  // namespace
