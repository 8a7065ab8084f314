// A Jet file whose pages are not all there, as an interrupted copy leaves
// it, or whose table definitions and usage maps point past its end: libmdb
// once read a null usage map in such a file and crashed in the reader's
// child process. The file is now named damaged or incomplete before libmdb
// walks it; so is one where a page a table's map gives it holds none of its
// rows (zeroed in place), which libmdb would pass over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/db/db.h"
#include "platform/db/jet_import.h"
#include "tests/tools/test_files.h"
#include "tools/jet_writer.h"

namespace {

constexpr std::size_t kPage = 4096;
const std::string kDamaged = "is damaged or incomplete; was its copy interrupted?";

class JetDamage : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CACHE_HOME");
        had_old_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
    }
    void TearDown() override {
        if (had_old_)
            ::setenv("XDG_CACHE_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }

    // The description of the error opening the bytes as a file gives.
    std::string OpenError(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.file(name);
        testfiles::write_text(path, bytes);
        try {
            db::Database::open(path);
        } catch (const db::Error& e) {
            EXPECT_EQ(e.number(), db::kErrUnrecognizedFormat) << name;
            return e.description();
        }
        return "opened";
    }

    testfiles::TempDir dir_;

private:
    bool had_old_ = false;
    std::string old_;
};

std::uint32_t Le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST_F(JetDamage, TheSamplesAllVersionsFileCutShort) {
    const std::string whole = testfiles::read_text(std::string(SAMPLE_DIR) + "/segallversions.mdb");
    ASSERT_EQ(whole.size(), 9 * kPage);
    // After 8 of its 9 pages, as the interrupted copy was found; at every
    // other page; within a page.
    for (std::size_t pages = 8; pages >= 1; --pages) {
        const std::string msg = OpenError("cut.mdb", whole.substr(0, pages * kPage));
        EXPECT_NE(msg.find(kDamaged), std::string::npos) << pages << " pages: " << msg;
    }
    // Nothing of the failed copies is kept.
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.file("cache"), ec))
        EXPECT_FALSE(e.is_regular_file() && !e.path().string().ends_with(".lock")) << e.path();
    const std::string msg = OpenError("mid.mdb", whole.substr(0, 8 * kPage + 100));
    EXPECT_NE(msg.find(kDamaged), std::string::npos) << msg;
    EXPECT_EQ(OpenError("whole.mdb", whole), "opened");
}

TEST_F(JetDamage, ATablesPagesPointPastTheEnd) {
    const std::string path = dir_.file("t.mdb");
    {
        jet::Writer w(path);
        const int t = w.add_table("T", {{"A", jet::Type::Long}, {"B", jet::Type::Text}});
        for (int i = 0; i < 50; ++i) w.add_row(t, {jet::Value(std::int64_t{i}), jet::Value(std::string("row"))});
        w.finish();
    }
    const std::string good = testfiles::read_text(path);
    ASSERT_EQ(OpenError("good.mdb", good), "opened");
    // The only table's definition is on page 3; its usage map is the row
    // its pointer at offset 55 names, a map of type 0 (first page, bitmap).
    const std::size_t tdef = 3 * kPage;
    const std::uint32_t map_ref = Le32(good, tdef + 55);
    const std::size_t map_page = (map_ref >> 8) * kPage;
    const std::size_t slot = map_page + 14 + 2 * (map_ref & 0xFF);
    const std::size_t map = map_page + ((static_cast<std::uint8_t>(good[slot]) | static_cast<std::uint8_t>(good[slot + 1]) << 8) & 0x1FFF);
    ASSERT_EQ(good[map], 0);
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"its definition goes on past the end", [&](std::string& b) { Put32(b, tdef + 4, 900); }},
        {"its usage map is a row that is not there", [&](std::string& b) { Put32(b, tdef + 55, (map_ref & ~0xFFu) | 200); }},
        {"its usage map lies past the end", [&](std::string& b) { Put32(b, tdef + 55, 900u << 8); }},
        {"its usage map names pages past the end", [&](std::string& b) { Put32(b, map + 1, 900); }},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        const std::string msg = OpenError("damaged.mdb", bytes);
        EXPECT_NE(msg.find(kDamaged), std::string::npos) << c.name << ": " << msg;
    }
}

// A page that a table's map gives it but that holds none of its rows (a
// page zeroed in place, as a copy synced in part leaves it) stops the copy,
// naming the table and the page, and nothing of it is cached; libmdb would
// pass the page over and the table would read as if it had no rows there.
TEST_F(JetDamage, AZeroedPageOfATableStopsTheCopyNamingTableAndPage) {
    struct Case {
        const char* file;
        std::size_t page;
        const char* table;
    } cases[] = {
        {"segallversions.mdb", 4, "SegmentAllVersions"},
        {"segallversions.mdb", 5, "SegmentAllVersions"},
        {"segallversions.mdb", 6, "SegmentAllVersions"},
        {"segallversions.mdb", 7, "MSysObjects"},
        {"HMZ_Data_201807.mdb", 4, "Segment"},
        {"HMZ_Data_201807.mdb", 20, "Landmark"},
        {"HMZ_Data_201807.mdb", 24, "Landmark-Intersection"},
        {"HMZ_Data_201807.mdb", 25, "MSysObjects"},
        {"TRgeo_HMZ202004_SegGeometry.mdb", 4, "SegLatLonKm"},
        {"TRgeo_HMZ202004_SegGeometry.mdb", 9, "SegLatLonKm"},
        {"TRgeo_HMZ202004_SegGeometry.mdb", 13, "SegLatLonKm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
        const std::string whole = testfiles::read_text(std::string(SAMPLE_DIR) + "/" + c.file);
        ASSERT_EQ(whole[c.page * kPage], 1) << "a page of rows";
        std::string bytes = whole;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(c.page * kPage), kPage, '\0');
        const std::string msg = OpenError(c.file, bytes);
        EXPECT_NE(msg.find("damaged or incomplete: table " + std::string(c.table) + "'s page " +
                           std::to_string(c.page) + " is blank"),
                  std::string::npos)
            << msg;
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.file("cache"), ec))
        EXPECT_FALSE(e.is_regular_file() && !e.path().string().ends_with(".lock")) << e.path();
    // Mended in place, the file is read.
    for (const char* file : {"segallversions.mdb", "HMZ_Data_201807.mdb", "TRgeo_HMZ202004_SegGeometry.mdb"})
        EXPECT_EQ(OpenError(file, testfiles::read_text(std::string(SAMPLE_DIR) + "/" + file)), "opened") << file;
}

// A map that also names a page of another table, or a page of another
// kind, as its own.
TEST_F(JetDamage, APageOfAnotherTableOrKindInTheMapStopsTheCopy) {
    const std::string path = dir_.file("t.mdb");
    {
        jet::Writer w(path);
        const int t = w.add_table("T", {{"A", jet::Type::Long}, {"B", jet::Type::Text}});
        for (int i = 0; i < 50; ++i) w.add_row(t, {jet::Value(std::int64_t{i}), jet::Value(std::string("row"))});
        const int u = w.add_table("U", {{"A", jet::Type::Long}});
        for (int i = 0; i < 5; ++i) w.add_row(u, {jet::Value(std::int64_t{1000 + i})});
        w.finish();
    }
    const std::string good = testfiles::read_text(path);
    const std::size_t pages = good.size() / kPage;
    // T's definition is on page 3, U's on the next definition page; a page
    // of U's rows names that page.
    std::size_t u_def = 4;
    while (u_def < pages && good[u_def * kPage] != 2) ++u_def;
    std::size_t u_rows = u_def + 1;
    while (u_rows < pages && !(good[u_rows * kPage] == 1 && Le32(good, u_rows * kPage + 4) == u_def)) ++u_rows;
    ASSERT_LT(u_rows, pages);
    // T's map (type 0: first page, bitmap), made to start at page 0.
    const std::uint32_t map_ref = Le32(good, 3 * kPage + 55);
    const std::size_t map_page = (map_ref >> 8) * kPage;
    const std::size_t slot = map_page + 14 + 2 * (map_ref & 0xFF);
    const std::size_t map =
        map_page + ((static_cast<std::uint8_t>(good[slot]) | static_cast<std::uint8_t>(good[slot + 1]) << 8) & 0x1FFF);
    ASSERT_EQ(good[map], 0);
    const std::uint32_t first = Le32(good, map + 1);
    std::string rebased = good;
    Put32(rebased, map + 1, 0);
    std::fill_n(rebased.begin() + static_cast<std::ptrdiff_t>(map + 5), 59, '\0');
    for (std::size_t p = first; p < pages; ++p) {
        const std::size_t bit = p - first;
        if (good[map + 5 + bit / 8] & (1 << (bit % 8))) rebased[map + 5 + p / 8] |= static_cast<char>(1 << (p % 8));
    }
    ASSERT_EQ(OpenError("rebased.mdb", rebased), "opened");
    struct Case {
        std::size_t page;
        const char* found;
    } cases[] = {{u_rows, "holds rows that are not the table's"}, {u_def, "is not a page of rows"}};
    for (const Case& c : cases) {
        std::string bytes = rebased;
        bytes[map + 5 + c.page / 8] |= static_cast<char>(1 << (c.page % 8));
        const std::string msg = OpenError("other.mdb", bytes);
        EXPECT_NE(msg.find("table T's page " + std::to_string(c.page) + " " + c.found), std::string::npos) << msg;
    }
}

// A data page that cannot be read while its table is copied (the file cut
// short after it was checked, as a failing disk would do) fails the copy,
// naming the table and page, rather than ending the table there.
TEST_F(JetDamage, APageThatCannotBeReadFailsTheCopy) {
    const std::string path = dir_.file("t.mdb");
    {
        jet::Writer w(path);
        const int t = w.add_table("T", {{"A", jet::Type::Long}, {"B", jet::Type::Text}});
        for (int i = 0; i < 2000; ++i)
            w.add_row(t, {jet::Value(std::int64_t{i}), jet::Value(std::string(40, 'r'))});
        w.finish();
    }
    const std::string bytes = testfiles::read_text(path);
    // T's last page of rows (type 1, of T's definition on page 3): the file
    // is cut there once T's first page is read, after every check.
    std::size_t last = 0;
    for (std::size_t p = 4; p < bytes.size() / kPage; ++p)
        if (bytes[p * kPage] == 1 && Le32(bytes, p * kPage + 4) == 3) last = p;
    ASSERT_GT(last, 5u);
    const std::string copy = dir_.file("t.sqlite");
    int calls = 0;
    const std::string failure = db::detail::import_jet(path, copy, [&] {
        // The first call comes before any table; a pause makes the next come
        // with T's first page (signs of life are a tenth of a second apart).
        if (++calls == 1) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (calls == 2) {
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(last * kPage)), 0);
        }
    });
    ASSERT_GE(calls, 2);
    EXPECT_NE(failure.find("table T: its page " + std::to_string(last) + " cannot be read"), std::string::npos)
        << failure;
}

}  // namespace
