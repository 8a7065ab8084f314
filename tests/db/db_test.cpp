/*
 * Checks db::Database. It opens a Jet database file (.mdb) by converting it into an SQLite copy
 * kept in a per-user cache folder, and it opens an SQLite file directly. Test files are made with
 * jet::Writer and then read through recordsets and row callbacks, covering every column type and
 * Null, Jet's rules for text, dates and rounding, and its error numbers. Further tests cover how
 * the cache names, reuses, replaces and locks its copies, reads in parts, other connections, and
 * damaged or unreadable files. DbTest points XDG_CACHE_HOME at a folder inside its own temporary
 * folder, so every test starts with an empty cache. AllTypes and Inventory each build one file and
 * open it in SetUp. Failures come as db::Error, and error_of returns their number.
 */
#include "platform/db/db.h"

#include <fcntl.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/db/jet_import.h"
#include "tests/support/comma_locale.h"
#include "tests/tools/test_files.h"
#include "tools/jet_writer.h"

namespace {

namespace fs = std::filesystem;
using testfiles::TempDir;

// Every test keeps its converted copies in a cache folder of its own.
class DbTest : public ::testing::Test {
protected:
    // XDG_CACHE_HOME decides where db::cache_folder puts copies. Its old value, or the fact that
    // it was unset, is saved before it is pointed into this test's folder.
    void SetUp() override {
        const char* old = std::getenv("XDG_CACHE_HOME");
        had_old_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
    }
    // Puts XDG_CACHE_HOME back as it was, or unsets it, so one test's cache folder does not reach
    // the next.
    void TearDown() override {
        if (had_old_)
            ::setenv("XDG_CACHE_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }

    fs::path cache() const { return db::cache_folder(); }
    // Lists the copies in the cache. Lock files are left out of the list, so a count of 1 means
    // exactly one copy.
    std::vector<std::string> cache_files() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(cache(), ec))
            if (!e.path().filename().string().ends_with(".lock")) names.push_back(e.path().filename().string());  // lock files stay
        return names;
    }

    // A file of one table.
    std::string write_mdb(const std::string& name, const std::string& table, const std::vector<jet::Column>& cols,
                          const std::vector<std::vector<jet::Value>>& rows) {
        // The writer is finished before the path is returned, so the file is complete when a test
        // opens it.
        std::string path = dir_.file(name);
        jet::Writer w(path);
        int t = w.add_table(table, cols);
        for (const auto& r : rows) w.add_row(t, r);
        w.finish();
        return path;
    }

    // Runs f and returns the number of any db::Error it throws, or 0 if it returns normally. Any
    // other exception passes through and fails the test.
    static int error_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const db::Error& e) {
            return e.number();
        }
        return 0;
    }

    TempDir dir_;

private:
    bool had_old_ = false;
    std::string old_;
};

std::string one(const db::Database& d, const std::string& sql) {
    auto rs = d.open_recordset(sql);
    EXPECT_FALSE(rs.eof()) << sql;
    return rs.eof() ? "<none>" : rs.field(0).as_text();
}

// These wrap a text or a 64-bit integer as a jet::Value, so the row lists show which kind each
// value is.
jet::Value text(const std::string& s) {
    return s;
}
jet::Value num(std::int64_t n) {
    return n;
}

// ------------------------------------------------------------ round trips

class AllTypes : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Lines ending in a two-byte é are added until the memo holds at least 250000 bytes, to
        // show that a long value survives the copy whole.
        big_memo_.reserve(250000);
        for (int i = 0; big_memo_.size() < 250000; ++i) big_memo_ += "line " + std::to_string(i) + " \xC3\xA9\n";
        // Row 1 holds typical values and one end of each range. Row 2 leaves everything empty
        // except the Yes/No column. Rows 3 and 4 hold the other ends: the lowest Long, a tiny and
        // a huge double, dates before 1900 and empty texts. Single, Currency and DateTime values
        // are given as text.
        path_ = write_mdb("types.mdb", "Types",
                          {{"ID", jet::Type::Long},
                           {"T", jet::Type::Text, 50},
                           {"M", jet::Type::Memo},
                           {"B", jet::Type::Byte},
                           {"I", jet::Type::Integer},
                           {"L", jet::Type::Long},
                           {"Km", jet::Type::Single},
                           {"D", jet::Type::Double},
                           {"C", jet::Type::Currency},
                           {"DT", jet::Type::DateTime},
                           {"Y", jet::Type::Boolean}},
                          {
                              {num(1),
                               text("Montr\xC3\xA9"
                                    "al"),
                               text("short memo"), num(255), num(-32768), num(2147483647), text("12.35"),
                               3.141592653589793, text("-922337203685477.5808"), text("2020-01-31"), num(-1)},
                              {num(2), {}, {}, {}, {}, {}, {}, {}, {}, {}, num(0)},
                              {num(3), text(""), big_memo_, num(0), num(32767), num(-2147483647 - 1), text("-0.1"),
                               -1e-300, text("12.3456"), text("1850-03-04 06:30:15"), num(0)},
                              {num(4), text("x"), text(""), num(7), num(-1), num(0), text("12.345"), 1e300, num(0),
                               text("1899-12-29 18:00:00"), num(1)},
                          });
        // The open converts the file, and every AllTypes test reads that same copy through d_.
        d_ = db::Database::open(path_);
    }

    std::string path_, big_memo_;
    db::Database d_;
};

TEST_F(AllTypes, EveryColumnTypeAndNullRoundTrip) {
    auto rs = d_.open_recordset("SELECT * FROM Types ORDER BY ID");
    // record_count gives all four rows right after the open.
    ASSERT_EQ(rs.record_count(), 4);
    EXPECT_EQ(rs.field_names(), (std::vector<std::string>{"ID", "T", "M", "B", "I", "L", "Km", "D", "C", "DT", "Y"}));

    EXPECT_EQ(rs["T"].as_text(),
              "Montr\xC3\xA9"
              "al");
    EXPECT_EQ(rs["M"].as_text(), "short memo");
    EXPECT_EQ(rs["B"].as_long(), 255);
    EXPECT_EQ(rs["I"].as_long(), -32768);
    EXPECT_EQ(rs["L"].as_long(), 2147483647);
    EXPECT_EQ(rs["Km"].as_single(), 12.35f);
    EXPECT_EQ(rs["D"].as_double(), 3.141592653589793);
    // A Currency read as a double compares equal to the double nearest -922337203685477.5808.
    EXPECT_EQ(rs["C"].as_double(), -922337203685477.5808);
    EXPECT_EQ(rs["DT"].as_text(), "2020-01-31");
    EXPECT_TRUE(rs["Y"].as_bool());
    // A true Yes/No reads as -1 as a number and as the word True as text.
    EXPECT_EQ(rs["Y"].as_long(), -1);
    EXPECT_EQ(rs["Y"].as_text(), "True");

    rs.move_next();  // every column Null but the Yes/No, which cannot be
    for (const char* f : {"T", "M", "B", "I", "L", "Km", "D", "C", "DT"}) {
        EXPECT_TRUE(rs[f].is_null()) << f;
        EXPECT_EQ(rs[f].as_text(), "") << f;
        // Null reads as an empty text, but reading it as a number or a date gives
        // kErrInvalidUseOfNull.
        EXPECT_EQ(error_of([&] { rs[f].as_double(); }), db::kErrInvalidUseOfNull) << f;
    }
    EXPECT_EQ(error_of([&] { rs["DT"].as_date(); }), db::kErrInvalidUseOfNull);
    EXPECT_FALSE(rs["Y"].is_null());
    EXPECT_EQ(rs["Y"].as_text(), "False");

    rs.move_next();
    EXPECT_FALSE(rs["T"].is_null());  // a zero-length text is not Null
    EXPECT_EQ(rs["T"].as_text(), "");
    EXPECT_EQ(rs["M"].as_text().size(), big_memo_.size());
    EXPECT_TRUE(rs["M"].as_text() == big_memo_);
    EXPECT_EQ(rs["L"].as_long(), -2147483648LL);
    // As text, the Single stored from -0.1 reads as -0.1, not as the longer expansion of its
    // double value.
    EXPECT_EQ(rs["Km"].as_text(), "-0.1");
    EXPECT_EQ(rs["D"].as_double(), -1e-300);
    // As text, the Currency keeps its four decimal places exactly as given.
    EXPECT_EQ(rs["C"].as_text(), "12.3456");
    EXPECT_EQ(rs["DT"].as_text(), "1850-03-04 06:30:15");
    db::DateTime dt = rs["DT"].as_date();
    EXPECT_EQ(std::vector<int>({dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second}),
              std::vector<int>({1850, 3, 4, 6, 30, 15}));

    rs.move_next();
    EXPECT_EQ(rs["M"].as_text(), "");
    EXPECT_FALSE(rs["M"].is_null());
    // A time on 1899-12-29 comes back with its date, and a double of 1e300 reads as the text
    // 1E+300.
    EXPECT_EQ(rs["DT"].as_text(), "1899-12-29 18:00:00");
    EXPECT_EQ(rs["D"].as_text(), "1E+300");
    rs.move_next();
    EXPECT_TRUE(rs.eof());
}

// A desktop locale with a decimal comma changes no value read.
TEST_F(DbTest, NumericColumnsReadTheSameUnderACommaLocale) {
    TW_REQUIRE_COMMA_LOCALE();
    // Numeric columns with their precision and scale: Cents holds 10 digits, 2 of them after the
    // point, and Fine holds 12, with 4 after the point.
    const auto numeric = [](const char* name, int precision, int scale) {
        return jet::Column{.name = name, .type = jet::Type::Numeric, .precision = precision, .scale = scale};
    };
    const std::string path =
        write_mdb("numeric.mdb", "N", {{"ID", jet::Type::Long}, numeric("Cents", 10, 2), numeric("Fine", 12, 4)},
                  {{num(1), text("12.34"), text("-0.0001")},
                   {num(2), text("-99999999.99"), text("12345678.5")},
                   {num(3), text("0.05"), text("3")}});
    // The locale is switched after the file is written and before it is opened, so only the
    // reading happens under the decimal comma.
    const testsupport::CommaLocaleScope comma;
    ASSERT_TRUE(comma.ok());
    const db::Database d = db::Database::open(path);
    auto rs = d.open_recordset("SELECT * FROM N ORDER BY ID");
    const struct {
        double cents, fine;
    } rows[] = {{12.34, -0.0001}, {-99999999.99, 12345678.5}, {0.05, 3}};
    for (const auto& r : rows) {
        ASSERT_FALSE(rs.eof());
        SCOPED_TRACE(rs["ID"].as_long());
        EXPECT_EQ(rs["Cents"].as_double(), r.cents);
        EXPECT_EQ(rs["Fine"].as_double(), r.fine);
        rs.move_next();
    }
}

// Row by row, each row reads as it does in the whole recordset.
TEST_F(AllTypes, RowByRowReadsAsTheRecordset) {
    const char* sql = "SELECT * FROM Types ORDER BY ID";
    auto whole = d_.open_recordset(sql);
    int rows = 0;
    // for_each_row hands the callback a recordset of one row for each result row. Comparing it
    // field by field with the whole recordset, moved in step, shows that both give the same
    // values, Nulls included.
    d_.for_each_row(sql, [&](const db::Recordset& row) {
        ASSERT_FALSE(whole.eof());
        EXPECT_EQ(row.record_count(), 1);
        EXPECT_EQ(row.field_names(), whole.field_names());
        for (int i = 0; i < whole.field_count(); ++i) {
            EXPECT_EQ(row.field(i).is_null(), whole.field(i).is_null()) << rows << " " << i;
            EXPECT_TRUE(row.field(i).as_text() == whole.field(i).as_text()) << rows << " " << i;
        }
        whole.move_next();
        ++rows;
    });
    EXPECT_EQ(rows, 4);
    EXPECT_TRUE(whole.eof());
    // for_each_row gives the same error numbers as open_recordset. A Database that was only
    // constructed is not open.
    EXPECT_EQ(error_of([&] { d_.for_each_row("SELECT * FROM SegClass", [](const db::Recordset&) {}); }),
              db::kErrNoSuchTable);
    db::Database closed;
    EXPECT_EQ(error_of([&] { closed.for_each_row("SELECT 1", [](const db::Recordset&) {}); }), db::kErrNotOpen);
}

TEST_F(AllTypes, StoredTypesAreSqlitesNearest) {
    // typeof gives the SQLite storage class of each converted column. Texts, memos and dates are
    // text, whole numbers and Yes/No are integer, and Single, Double and Currency are real.
    auto rs = d_.open_recordset(
        "SELECT typeof(T), typeof(M), typeof(B), typeof(I), typeof(L), typeof(Km), typeof(D), typeof(C), "
        "typeof(DT), typeof(Y) FROM Types WHERE ID = 1");
    std::vector<std::string> types;
    for (int i = 0; i < rs.field_count(); ++i) types.push_back(rs.field(i).as_text());
    EXPECT_EQ(types, (std::vector<std::string>{"text", "text", "integer", "integer", "integer", "real", "real", "real",
                                               "text", "integer"}));
}

// A Single keeps its single-precision value; arithmetic on it is done in
// double precision, as Jet does, so the usual rounding idiom gives Jet's answer.
TEST_F(AllTypes, SingleKeepsItsSingleValue) {
    // Km holds 12.35 rounded to single precision, which is 12.3500003814697 as a double. Times 100
    // it is just over 1235, so CLNG with 0.001 added gives 1235. It is not equal to the double
    // 12.35, but a window of ±0.001 around it finds the row.
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"SELECT CLNG(Km * 100 + 0.001) FROM Types WHERE ID = 1", "1235"},
        {"SELECT Km FROM Types WHERE ID = 1", "12.35"},
        {"SELECT Km = 12.35 FROM Types WHERE ID = 1", "0"},  // the Single is not the Double 12.35
        {"SELECT Km * 1 FROM Types WHERE ID = 1", "12.3500003814697"},
        {"SELECT CINT(Km * 100) FROM Types WHERE ID = 4", "1235"},  // 12.345 is stored as 12.3450002670288
        {"SELECT CINT(Km * 10 + 0.001) FROM Types WHERE ID = 3", "-1"},
        {"SELECT count(*) FROM Types WHERE 12.35 BETWEEN Km - 0.001 AND Km + 0.001", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(one(d_, c.sql), c.expected) << c.sql;
}

TEST_F(AllTypes, FieldsByNameWithoutRegardToCaseOrByPosition) {
    // A column can be named with or without its table, in any case, or by its alias. The name a
    // field reports is spelled as in the table, not as in the query.
    auto rs = d_.open_recordset("SELECT Types.ID, t AS Label, km FROM Types WHERE ID = 1");
    EXPECT_EQ(rs.field("id").as_long(), 1);
    EXPECT_EQ(rs.field("ID").as_long(), 1);
    EXPECT_EQ(rs.field("Types.ID").as_long(), 1);
    EXPECT_EQ(rs.field("LABEL").as_text(),
              "Montr\xC3\xA9"
              "al");
    EXPECT_EQ(rs.field(2).name(), "Km");  // as the table has it
    EXPECT_EQ(rs.field(2).as_text(), "12.35");
    EXPECT_TRUE(rs.has_field("Km"));
    EXPECT_FALSE(rs.has_field("Nowhere"));
    EXPECT_EQ(error_of([&] { rs.field("Nowhere"); }), db::kErrItemNotFound);
    // Fields are counted from 0, so position 3 is past the three selected fields and fails like an
    // unknown name.
    EXPECT_EQ(error_of([&] { rs.field(3); }), db::kErrItemNotFound);
}

TEST_F(AllTypes, DateLiteralsCompareAsJetDates) {
    struct Case {
        const char* where;
        const char* ids;
    } cases[] = {
        {"DT = #2020-01-31#", "1"},
        {"DT >= #1850-03-04#", "1,3,4"},
        {"DT > #1850-03-04#", "1,3,4"},  // 06:30:15 on the day is after its midnight
        {"DT < #1850-03-04 06:30:15#", ""},
        {"DT <= #1850-03-04 06:30:15#", "3"},
        {"DT BETWEEN #1899-12-29# AND #1899-12-30#", "4"},
        {"#2020-01-31# BETWEEN DT AND #2021-01-01#", "1,3,4"},
        {"DT IS NULL", "2"},
    };
    // #...# literals compare as dates. #1850-03-04# is that day's midnight, so the row at 06:30:15
    // is later, and BETWEEN works with a literal on either side.
    for (const auto& c : cases) {
        auto rs = d_.open_recordset(std::string("SELECT ID FROM Types WHERE ") + c.where + " ORDER BY ID");
        std::string ids;
        for (; !rs.eof(); rs.move_next()) ids += (ids.empty() ? "" : ",") + rs["ID"].as_text();
        EXPECT_EQ(ids, c.ids) << c.where;
    }
    // A date that does not exist, February 30, makes the query a syntax error rather than a
    // comparison that finds nothing.
    EXPECT_EQ(error_of([&] { d_.open_recordset("SELECT ID FROM Types WHERE DT = #2020-02-30#"); }), db::kErrSyntax);
}

// Halves round to the even neighbour in both directions, so 2.5 gives 2 and 3.5 gives 4. A text
// that holds a number is converted first, and NULL stays Null. A result outside -32768 to 32767
// for CINT, or outside the Long range for CLNG, is an overflow: -32768.5 rounds to -32768 and
// fits, while -32768.6 rounds to -32769 and does not. A text that is no number is a type mismatch.
TEST_F(AllTypes, CintAndClngRoundHalvesToEvenAndStopAtTheirRange) {
    struct Case {
        const char* expr;
        const char* result;  // nullptr: Null
        int error;
    } cases[] = {
        {"CINT(2.5)", "2", 0},
        {"CINT(3.5)", "4", 0},
        {"CINT(-2.5)", "-2", 0},
        {"CINT(-3.5)", "-4", 0},
        {"CINT(0.5)", "0", 0},
        {"CINT(1.4999)", "1", 0},
        {"Cint(12)", "12", 0},
        {"CINT('7.5')", "8", 0},
        {"CINT(NULL)", nullptr, 0},
        {"CINT(32767.4)", "32767", 0},
        {"CINT(-32768.5)", "-32768", 0},
        {"CINT(32767.5)", "", db::kErrOverflow},
        {"CINT(-32768.6)", "", db::kErrOverflow},
        {"CINT(40000)", "", db::kErrOverflow},
        {"CLNG(1234.5)", "1234", 0},
        {"CLNG(1235.5)", "1236", 0},
        {"clng(2147483647.4)", "2147483647", 0},
        {"CLNG(2147483647.5)", "", db::kErrOverflow},
        {"CLNG(-2147483648.5)", "-2147483648", 0},
        {"CLNG(-2147483649)", "", db::kErrOverflow},
        {"CINT('abc')", "", db::kErrTypeMismatch},
    };
    for (const auto& c : cases) {
        std::string sql = std::string("SELECT ") + c.expr;
        // The expected errors come from open_recordset itself, before any field is read.
        if (c.error) {
            EXPECT_EQ(error_of([&] { d_.open_recordset(sql); }), c.error) << c.expr;
            continue;
        }
        auto rs = d_.open_recordset(sql);
        if (!c.result) {
            EXPECT_TRUE(rs.field(0).is_null()) << c.expr;
        } else {
            EXPECT_EQ(rs.field(0).as_text(), c.result) << c.expr;
        }
    }
    // Over a table the error stops the whole query.
    EXPECT_EQ(error_of([&] { d_.open_recordset("SELECT CINT(L) FROM Types"); }), db::kErrOverflow);
}

// ------------------------------------------------------------ text and names

class Inventory : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        path_ = dir_.file("HMZ_Data_201807.mdb");
        jet::Writer w(path_);
        // The Segment rows differ only in case (00A1, 00a2), and their nodes (n1 and N1, n3 and
        // N3) link into a ring only when case is ignored. The table name with a hyphen must be
        // written in brackets in SQL, one Intersection_ID is Null, and one table has no rows.
        int seg = w.add_table("Segment", {{"Segment", jet::Type::Text, 4},
                                          {"Begin_Node", jet::Type::Text, 8},
                                          {"End_Node", jet::Type::Text, 8},
                                          {"Length", jet::Type::Single}});
        w.add_row(seg, {text("00A1"), text("n1"), text("N2"), text("1.5")});
        w.add_row(seg, {text("00a2"), text("N2"), text("n3"), text("2.25")});
        w.add_row(seg, {text("00B1"), text("N3"), text("N1"), text("0.5")});
        int li = w.add_table(
            "Landmark-Intersection",
            {{"Landmark_ID", jet::Type::Long}, {"Intersection_ID", jet::Type::Long}, {"Legs", jet::Type::Integer}});
        w.add_row(li, {num(1), num(10), num(4)});
        w.add_row(li, {num(2), {}, num(3)});
        w.add_table("Empty", {{"A", jet::Type::Long}});
        w.finish();
        d_ = db::Database::open(path_);
    }
    std::string path_;
    db::Database d_;
};

TEST_F(Inventory, TextComparesWithoutRegardToCase) {
    struct Case {
        const char* sql;
        const char* result;
    } cases[] = {
        {"SELECT group_concat(Segment) FROM Segment WHERE Segment = '00a1'", "00A1"},
        {"SELECT group_concat(Segment) FROM (SELECT Segment FROM Segment ORDER BY Segment)", "00A1,00a2,00B1"},
        {"SELECT count(*) FROM Segment WHERE Segment LIKE '00A%'", "2"},
        {"SELECT count(*) FROM Segment WHERE Segment BETWEEN '00a1' AND '00A2'", "2"},
        {"SELECT count(DISTINCT Begin_Node) FROM Segment", "3"},
        {"SELECT count(*) FROM Segment WHERE Segment NOT LIKE '00a%'", "1"},
        // joins match their text keys without regard to case too
        {"SELECT group_concat(x) FROM (SELECT a.Segment || '>' || b.Segment AS x FROM Segment AS a LEFT JOIN "
         "Segment AS b ON a.End_Node = b.Begin_Node ORDER BY a.Segment)",
         "00A1>00a2,00a2>00B1,00B1>00A1"},
        {"SELECT count(*) FROM Segment, [Landmark-Intersection] AS LI WHERE LI.Legs = 4 AND Segment.Length > 1", "2"},
        // The node query of the inventory: a union of both ends, then one node.
        {"SELECT group_concat(Segment || BegEnd) FROM (SELECT * FROM(SELECT Begin_Node AS Node, Segment, 'B' as BegEnd "
         "From segment UNION SELECT End_Node AS Node, Segment, 'E' as BegEnd From segment) WHERE Node = 'N2' "
         "ORDER BY Node, Segment)",
         "00A1E,00a2B"},
    };
    // Equality, ORDER BY, LIKE, BETWEEN, DISTINCT and join keys all compare text without case,
    // while each value keeps the case it was stored with.
    for (const auto& c : cases) EXPECT_EQ(one(d_, c.sql), c.result) << c.sql;
}

TEST_F(Inventory, BracketedNamesWithHyphens) {
    // The semicolon at the end is accepted, and the alias LI can qualify a field's name when it is
    // read.
    auto rs = d_.open_recordset(
        "SELECT Landmark_ID, Intersection_ID, Legs FROM [Landmark-Intersection] AS LI ORDER BY Landmark_ID, "
        "Intersection_ID;");
    ASSERT_EQ(rs.record_count(), 2);
    EXPECT_EQ(rs["Legs"].as_long(), 4);
    rs.move_next();
    EXPECT_TRUE(rs["Intersection_ID"].is_null());
    EXPECT_EQ(rs["LI.Legs"].as_long(), 3);
}

TEST_F(Inventory, SnapshotCountsAndMoves) {
    auto rs = d_.open_recordset("SELECT Segment FROM Segment ORDER BY Segment");
    EXPECT_EQ(rs.record_count(), 3);
    // With rows, the cursor starts on the first row, so bof is false.
    EXPECT_FALSE(rs.bof());
    rs.move_last();
    EXPECT_EQ(rs["Segment"].as_text(), "00B1");
    // absolute_position counts from 0, so the last of three rows is at 2.
    EXPECT_EQ(rs.absolute_position(), 2);
    rs.move_next();
    EXPECT_TRUE(rs.eof());
    // Past the end, reading a field or moving on gives kErrNoCurrentRecord. move_first brings the
    // cursor back to the first row.
    EXPECT_EQ(error_of([&] { rs["Segment"].as_text(); }), db::kErrNoCurrentRecord);
    EXPECT_EQ(error_of([&] { rs.move_next(); }), db::kErrNoCurrentRecord);
    rs.move_first();
    EXPECT_EQ(rs["Segment"].as_text(), "00A1");

    auto none = d_.open_recordset("SELECT Segment FROM Segment WHERE Segment = 'zzzz'");
    EXPECT_TRUE(none.eof());
    EXPECT_TRUE(none.bof());
    EXPECT_EQ(none.record_count(), 0);
    // A result with no rows still knows its columns.
    EXPECT_EQ(none.field_count(), 1);

    // A default-constructed recordset is at its end.
    db::Recordset empty;
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(one(d_, "SELECT count(*) FROM Empty"), "0");
}

TEST_F(Inventory, QueryErrorsHaveJetNumbers) {
    struct Case {
        const char* sql;
        int error;
    } cases[] = {
        {"SELECT * FROM SegClass", db::kErrNoSuchTable},
        {"SELECT Cat_Number FROM Segment", db::kErrNoSuchColumn},
        {"SELECT FROM WHERE", db::kErrSyntax},
        {"", db::kErrSyntax},
        {"SELECT MAX(Year) FROM ALL_201807_SEGVOL", db::kErrNoSuchTable},
    };
    // Each kind of failure comes as a db::Error with its own number, and an empty query counts as
    // a syntax error.
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { d_.open_recordset(c.sql); }), c.error) << c.sql;
    try {
        d_.open_recordset("SELECT * FROM SegClass");
    } catch (const db::Error& e) {
        // The description follows Jet's wording and quotes the missing table.
        EXPECT_EQ(e.description(), "Cannot find the input table or query 'SegClass'.");
    }
    db::Database closed;
    EXPECT_FALSE(closed.is_open());
    EXPECT_EQ(error_of([&] { closed.open_recordset("SELECT 1"); }), db::kErrNotOpen);
}

TEST_F(Inventory, TextWithANulIsRefusedAsAValue) {
    using namespace std::string_literals;
    // Text literals with an embedded NUL, one joined to more text and one not. The s suffix keeps
    // the NUL inside the std::string.
    const std::string sqls[] = {
        "SELECT * FROM Segment WHERE Segment = '09\0' || 'x'"s,
        "SELECT * FROM Segment WHERE Segment = '09\0x' ORDER BY Length"s,
    };
    for (const auto& sql : sqls) {
        try {
            d_.open_recordset(sql);
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.number(), db::kErrTypeMismatch);
            // The error shows the value with <NUL> in place of the byte, but not the query.
            EXPECT_NE(e.description().find("'09<NUL>"), std::string::npos) << e.description();
            EXPECT_EQ(e.description().find("SELECT"), std::string::npos) << e.description();
        }
        // for_each_row refuses the same query with the same number.
        EXPECT_EQ(error_of([&] { d_.for_each_row(sql, [](const db::Recordset&) {}); }), db::kErrTypeMismatch);
    }
}

// ------------------------------------------------------------ the cache

TEST_F(Inventory, CopyIsKeptReusedAndMadeAgainWhenTheFileChanges) {
    EXPECT_TRUE(d_.is_cached_copy());
    // Opening the file made one copy in the cache. Its name is kept to tell a reused copy from a
    // new one.
    auto files = cache_files();
    ASSERT_EQ(files.size(), 1u);
    std::string copy = (cache() / files[0]).string();
    d_.close();

    // Mark the copy: a second open that reads the marker used the copy.
    sqlite3* raw = nullptr;
    // A marker table written straight into the copy shows whether the next open reads this copy or
    // converts the file again.
    ASSERT_EQ(sqlite3_open(copy.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE marker (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    {
        auto again = db::Database::open(path_);
        EXPECT_EQ(one(again, "SELECT count(*) FROM sqlite_master WHERE name = 'marker'"), "1");
    }

    // A new state of the file (other rows, later time) is copied afresh and
    // the old copy goes.
    {
        // The file is rewritten with a single new row, and its modification time is then moved 10
        // seconds on, so it is in a state the old copy does not match.
        jet::Writer w(path_);
        int seg = w.add_table("Segment", {{"Segment", jet::Type::Text, 4}});
        w.add_row(seg, {text("0999")});
        w.finish();
    }
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The access time stays as it was; only the modification time moves.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 10;
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    auto changed = db::Database::open(path_);
    EXPECT_EQ(one(changed, "SELECT group_concat(Segment) FROM Segment"), "0999");
    EXPECT_EQ(one(changed, "SELECT count(*) FROM sqlite_master WHERE name = 'marker'"), "0");
    files = cache_files();
    ASSERT_EQ(files.size(), 1u);
    // The new copy has another name and the old one is gone, so the cache still holds exactly one.
    EXPECT_NE((cache() / files[0]).string(), copy);
}

// A file replaced by another of the same size and modification time (a
// restore, a copy that keeps times), written over in place or renamed over
// it, is read anew, and the old state's copy goes.
TEST_F(Inventory, AFileReplacedByOneOfTheSameSizeAndTimeIsReadAnew) {
    d_.close();
    struct Case {
        const char* how;
        bool in_place;
        const char* segment;
    } cases[] = {{"written over in place", true, "0998"}, {"renamed over it", false, "0997"}};
    // The Segment value of the n1 row in the file's current state. Each case replaces it with
    // another four-character value, so the file's size does not change.
    std::string segment = "00A1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        struct stat before {};
        ASSERT_EQ(::stat(path_.c_str(), &before), 0);
        {
            auto d = db::Database::open(path_);
            EXPECT_EQ(one(d, "SELECT Segment FROM Segment WHERE Begin_Node = 'n1'"), segment);
        }
        std::string bytes = testfiles::read_text(path_);
        const std::size_t at = bytes.find(segment);
        ASSERT_NE(at, std::string::npos);
        // The value must occur only once in the bytes, so the replacement changes that one field
        // and nothing else.
        ASSERT_EQ(bytes.find(segment, at + 1), std::string::npos);
        bytes.replace(at, 4, c.segment);
        if (c.in_place) {
            testfiles::write_text(path_, bytes);
        } else {
            testfiles::write_text(dir_.file("restored.mdb"), bytes);
            // Renaming over the path gives it a new inode, while writing over in place keeps the
            // old one.
            ASSERT_EQ(std::rename(dir_.file("restored.mdb").c_str(), path_.c_str()), 0);
        }
        // The old time set back; the change time moves on with the clock's tick.
        struct stat after {};
        const auto same_ctime = [&] {
            return after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
        };
        // Sets back the old times and retries every 5 ms, up to 200 times, until the change time
        // differs from before. With a coarse clock, the first try can land on the same tick.
        for (int tries = 0; tries == 0 || (same_ctime() && tries < 200); ++tries) {
            if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
            ASSERT_EQ(::stat(path_.c_str(), &after), 0);
        }
        ASSERT_FALSE(same_ctime());
        // Size and modification time match the old state, and written in place the inode matches
        // too, so only the change time still tells the two states apart.
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (c.in_place) {
            ASSERT_EQ(after.st_ino, before.st_ino);
        }

        auto d = db::Database::open(path_);
        EXPECT_EQ(one(d, "SELECT Segment FROM Segment WHERE Begin_Node = 'n1'"), c.segment);
        // The old state's copy was removed, so only one copy is left.
        EXPECT_EQ(cache_files().size(), 1u);
        segment = c.segment;
    }
}

// A copy named as the cache once named copies (path, size and modification
// time only) is not taken for the file's, and goes once the file's is made.
TEST_F(Inventory, ACopyNamedInAnEarlierFormIsNotRead) {
    d_.close();
    const std::string name = cache_files().at(0);
    // stem-hash-size-mtime-inode-ctime.sqlite, the last two left out
    std::string earlier = name.substr(0, name.size() - std::string(".sqlite").size());
    // Each rfind cuts off the last part after a dash, first the ctime and then the inode, before
    // .sqlite is added back. For example, S-h-100-200-7-300.sqlite becomes S-h-100-200.sqlite.
    earlier = earlier.substr(0, earlier.rfind('-'));
    earlier = earlier.substr(0, earlier.rfind('-')) + ".sqlite";
    fs::rename(cache() / name, cache() / earlier);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((cache() / earlier).c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE marker (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    auto again = db::Database::open(path_);
    // The marker is missing, so the copy with the earlier form of name was not read. Afterwards
    // only the copy with the current form of name is left.
    EXPECT_EQ(one(again, "SELECT count(*) FROM sqlite_master WHERE name = 'marker'"), "0");
    EXPECT_EQ(cache_files(), std::vector<std::string>{name});
}

// A name as long as the folder takes, of characters of two bytes: the
// copy's name, which adds the file's state to it, still fits.
TEST_F(DbTest, AFileOfTheLongestNameIsCopied) {
    std::string stem;
    while (stem.size() < 250) stem += "\xC3\xA9";
    stem += "x";
    const std::string path = dir_.file(stem + ".mdb");
    fs::rename(write_mdb("t.mdb", "T", {{"A", jet::Type::Long}}, {{num(7)}}), path);
    auto d = db::Database::open(path);
    // The copy's name adds the file's state to a stem already at the limit, yet the open still
    // goes through a cached copy.
    EXPECT_TRUE(d.is_cached_copy());
    EXPECT_EQ(one(d, "SELECT A FROM T"), "7");
}

TEST_F(Inventory, DamagedCopyIsMadeAgain) {
    d_.close();
    auto files = cache_files();
    ASSERT_EQ(files.size(), 1u);
    // A copy overwritten with text is no longer a database, so the open must make a new copy
    // rather than fail.
    testfiles::write_text((cache() / files[0]).string(), "not a database any more");
    auto again = db::Database::open(path_);
    EXPECT_EQ(one(again, "SELECT count(*) FROM Segment"), "3");
}

TEST_F(Inventory, IndexesAreKeptInTheCopy) {
    d_.create_index("Segment", {"Segment", "Length"});
    // Index names are built from the table and column names in lower case, so asking again with
    // other capitals names the same index and adds nothing.
    d_.create_index("segment", {"segment", "length"});  // the same one again
    d_.create_index("Landmark-Intersection", {"Landmark_ID"});
    const char* list =
        "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name)";
    EXPECT_EQ(one(d_, list), "ix_landmark-intersection_landmark_id,ix_segment_segment_length");
    EXPECT_EQ(one(d_, "SELECT count(*) FROM Segment WHERE Segment = '00A2' AND Length > 2"), "1");
    d_.close();
    auto again = db::Database::open(path_);
    // The indexes are stored in the cached copy, so a later open of the same file finds them.
    EXPECT_EQ(one(again, list), "ix_landmark-intersection_landmark_id,ix_segment_segment_length");
    EXPECT_EQ(error_of([&] { again.create_index("Nowhere", {"x"}); }), db::kErrNoSuchTable);
}

// Other processes read a copy in place while this one works, so a copy once
// there is never written: indexes are made with it, and a copy without an
// index wanted later gives way to a new one.
TEST_F(Inventory, CopyInPlaceIsNeverWritten) {
    d_.close();
    // With every copy removed, the Shared open below must make a new copy that has the wanted
    // indexes.
    for (const auto& f : cache_files()) fs::remove(cache() / f);
    // A wanted index that names a missing column or table is skipped without an error. An empty
    // name gets the generated ix_ name, a given name is used as it is, and an expression can be
    // indexed.
    const std::vector<db::Index> wanted = {{"Segment", {"Begin_Node"}, ""},
                                           {"Segment", {"No_Such_Column"}, ""},  // left out quietly
                                           {"Nowhere", {"x"}, ""},
                                           {"Segment", {"upper(Segment)"}, "ix_upper"}};
    auto first = db::Database::open(path_, db::OpenMode::Shared, wanted);
    const char* list =
        "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name)";
    EXPECT_EQ(one(first, list), "ix_segment_begin_node,ix_upper");
    auto files = cache_files();
    ASSERT_EQ(files.size(), 1u);
    const fs::path copy = cache() / files[0];
    struct stat before {};
    ASSERT_EQ(::stat(copy.c_str(), &before), 0);

    auto second = db::Database::open(path_, db::OpenMode::Shared, wanted);
    EXPECT_EQ(one(second, "SELECT count(*) FROM Segment WHERE Begin_Node = 'N2'"), "1");
    struct stat after {};
    ASSERT_EQ(::stat(copy.c_str(), &after), 0);
    // The second open with the same wanted indexes reuses the copy untouched: its inode and
    // modification time are the same.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // Wanted later: a new copy takes the old one's place; the connection on
    // the old one reads on, the one asking moves to the new one.
    second.create_index("Segment", {"End_Node"});
    ASSERT_EQ(::stat(copy.c_str(), &after), 0);
    // The new index needs a new copy, which takes the old copy's name with a new inode. first
    // still has the old file open, so it sees only the old indexes and still reads all its rows.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(one(second, list), "ix_segment_begin_node,ix_segment_end_node,ix_upper");
    EXPECT_EQ(one(first, list), "ix_segment_begin_node,ix_upper");
    EXPECT_EQ(one(first, "SELECT count(*) FROM Segment"), "3");
    // No rollback journal is left beside any copy.
    for (const auto& f : cache_files()) EXPECT_FALSE(f.ends_with("-journal")) << f;
}

// Holds a file's lock as another process would (a lock of its own open).
class HeldLock {
public:
    // An flock lock belongs to the open file, so this separate open conflicts with the library's
    // lock on the same file, as another process's lock would. O_CREAT makes the file if it does
    // not exist.
    explicit HeldLock(const std::string& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0) << file;
    }
    ~HeldLock() { release(); }
    // Closing the descriptor drops the lock. Setting fd_ to -1 keeps the destructor from closing
    // it a second time.
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

TEST_F(Inventory, PiecesWhoseWriterIsGoneAreRemoved) {
    const std::string copy = (cache() / cache_files().at(0)).string();
    d_.close();
    // Every piece is made three days old, so the outcome below depends only on whether its writer
    // still holds the lock.
    const auto three_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(72);
    struct Piece {
        std::string name;
        bool writer_alive;
    } pieces[] = {
        {copy + ".part-a1b2c3", false},  // of the very copy about to be made
        {copy + ".part-d4e5f6", true},
        {(cache() / "Other-0123456789abcdef-10-20.sqlite.part-g7h8i9").string(), false},
        {(cache() / "Other-0123456789abcdef-10-20.sqlite.part-j0k1l2").string(), true},
    };
    std::vector<std::unique_ptr<HeldLock>> writers;
    for (const auto& p : pieces) {
        testfiles::write_text(p.name, "half a copy");
        fs::last_write_time(p.name, three_days_ago);
        // A lock held on the piece itself shows a writer still at work on it.
        if (p.writer_alive) writers.push_back(std::make_unique<HeldLock>(p.name));
    }
    // The copy is made again, and the cache tidied.
    fs::remove(copy);
    auto again = db::Database::open(path_);
    EXPECT_EQ(one(again, "SELECT count(*) FROM Segment"), "3");
    // Pieces whose writer is gone are removed, whether they belong to this copy or to another.
    // Pieces that are still locked stay.
    for (const auto& p : pieces) EXPECT_EQ(fs::exists(p.name), p.writer_alive) << p.name;
}

TEST_F(Inventory, ACopyHeldByAProcessThatDoesNotGoOnIsWaitedForABoundedTime) {
    const std::string copy = (cache() / cache_files().at(0)).string();
    d_.close();
    fs::remove(copy);
    std::vector<std::string> told;
    db::set_wait_notice([&](const std::string& m) { told.push_back(m); });
    // A short limit makes the wait give up quickly. The limit and the notice are set back at the
    // end.
    db::detail::set_lock_wait_limit(std::chrono::milliseconds(300));
    {
        // Holding the copy's lock file acts like another process making the copy.
        HeldLock holder(copy + ".lock");
        try {
            db::Database::open(path_);
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.number(), db::kErrFileInUse);
            EXPECT_NE(e.description().find("another Tessawin process"), std::string::npos) << e.description();
        }
        // The notice was sent while the open waited, before the error.
        ASSERT_FALSE(told.empty());
        EXPECT_NE(told.back().find("Waiting for another Tessawin process"), std::string::npos) << told.back();
    }
    // A holder that lets go is waited for, however long the limit.
    db::detail::set_lock_wait_limit(std::chrono::seconds(60));
    {
        HeldLock holder(copy + ".lock");
        // jthread joins when it goes out of scope. open must wait until the lock is released 300
        // ms later, and then succeed.
        std::jthread letting_go([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            holder.release();
        });
        auto d = db::Database::open(path_);
        EXPECT_EQ(one(d, "SELECT count(*) FROM Segment"), "3");
    }
    db::detail::set_lock_wait_limit(std::chrono::minutes(2));
    db::set_wait_notice(nullptr);
}

TEST_F(DbTest, SqliteFileIsOpenedDirectly) {
    std::string path = dir_.file("volumes.sqlite");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE v (Seg TEXT, AADT INTEGER); INSERT INTO v VALUES ('0010', 1500)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto d = db::Database::open(path, db::OpenMode::Exclusive);
    // A file already in SQLite form is opened as it is, even when opened Exclusive, so no copy is
    // made.
    EXPECT_FALSE(d.is_cached_copy());
    EXPECT_EQ(one(d, "SELECT CINT(AADT / 2.0 + 0.5) FROM v"), "750");  // 750.5 goes to the even 750
    d.create_index("v", {"Seg"});                                      // the caller's own file stays as it is
    EXPECT_EQ(one(d, "SELECT count(*) FROM sqlite_master WHERE type = 'index'"), "0");
    EXPECT_TRUE(cache_files().empty());
}

// Read in parts, the rows come as the table has them, each part's after the
// one before, however many parts are asked for; a file that is no cached
// copy gives them all as part 0.
// A query with parameters runs again with other values, also from within one
// of its own rows and after an index moved the database to a new copy.
TEST_F(Inventory, QueryWithValuesRunsAgain) {
    // ?1 and ?2 are bound in order from the list of values, and ORDER BY rowid keeps the table's
    // order.
    const char* sql = "SELECT Segment || '/' || Begin_Node FROM Segment WHERE Segment = ?1 OR End_Node = ?2 ORDER BY rowid";
    const auto rows = [&](const std::vector<std::string>& values) {
        std::vector<std::string> got;
        d_.for_each_row(sql, values, [&](const db::Recordset& r) { got.push_back(r.field(0).as_text()); });
        return got;
    };
    using Rows = std::vector<std::string>;
    struct Case {
        std::vector<std::string> values;
        Rows expected;
    } cases[] = {
        {{"00A1", ""}, {"00A1/n1"}},
        {{"00a2", "x"}, {"00a2/N2"}},  // text compares without regard to case
        {{"none", "N1"}, {"00B1/N3"}},
        {{"it's", "n3"}, {"00a2/N2"}},  // a value is never part of the query's text
        {{"none", "none"}, {}},
        {{"00A1", "n3"}, {"00A1/n1", "00a2/N2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows(c.values), c.expected) << c.values[0];

    Rows nested;
    // The same query runs again inside its own row callback. The inner run gives its own rows, and
    // the outer run then goes on to its next row.
    d_.for_each_row(sql, {"00A1", "N1"}, [&](const db::Recordset& r) {
        for (const std::string& inner : rows({"00B1", ""})) nested.push_back(r.field(0).as_text() + ">" + inner);
    });
    EXPECT_EQ(nested, (Rows{"00A1/n1>00B1/N3", "00B1/N3>00B1/N3"}));

    d_.create_index("Segment", {"End_Node"});
    // create_index has moved the database to a new copy, and the same SQL still runs with new
    // values.
    EXPECT_EQ(rows({"00B1", ""}), Rows{"00B1/N3"});

    EXPECT_EQ(error_of([&] { d_.for_each_row("SELECT * FROM Nowhere WHERE a = ?1", {"x"}, [](const db::Recordset&) {}); }),
              db::kErrNoSuchTable);
    // A value with an embedded NUL is refused as a type mismatch, just as such a literal is.
    EXPECT_EQ(error_of([&] { d_.for_each_row(sql, {std::string("00A1\0", 5), ""}, [](const db::Recordset&) {}); }),
              db::kErrTypeMismatch);
    EXPECT_EQ(rows({"00A1", ""}), Rows{"00A1/n1"});  // nothing left bound from a failed call
    db::Database closed;
    EXPECT_EQ(error_of([&] { closed.for_each_row(sql, {"a", "b"}, [](const db::Recordset&) {}); }), db::kErrNotOpen);
}

TEST_F(Inventory, RowsInPartsComeInTheTablesOrder) {
    const auto whole = [](const db::Database& d) {
        std::vector<std::string> rows;
        d.for_each_row("SELECT Segment, Length FROM Segment ORDER BY rowid", [&](const db::Recordset& r) {
            rows.push_back(r.field(0).as_text() + "," + r.field(1).as_text());
        });
        return rows;
    };
    // The parts run side by side: each keeps its rows apart until all end.
    const auto in_parts = [](const db::Database& d, int parts, std::vector<int>& part_of) {
        std::vector<std::vector<std::string>> part(static_cast<std::size_t>(parts));
        // Each row goes into the list of its part k. Joining the parts in order must give the rows
        // in the table's order.
        d.for_each_row_in_parts("Segment", "Segment, Length", parts, [&](int k, const db::Recordset& r) {
            part.at(static_cast<std::size_t>(k)).push_back(r.field(0).as_text() + "," + r.field(1).as_text());
        });
        std::vector<std::string> rows;
        part_of.clear();
        for (std::size_t k = 0; k < part.size(); ++k) {
            rows.insert(rows.end(), part[k].begin(), part[k].end());
            // part_of records which part each row came from.
            part_of.insert(part_of.end(), part[k].size(), static_cast<int>(k));
        }
        return rows;
    };
    const std::vector<std::string> expected = whole(d_);
    ASSERT_EQ(expected.size(), 3u);
    struct Case {
        int parts;
        std::vector<int> part_of;
    };
    // With three rows, two parts put the first row in part 0 and the other two in part 1. Asking
    // for 3 or 8 parts gives one row to each of parts 0 to 2, and the other parts add nothing.
    for (const Case& c : {Case{1, {0, 0, 0}}, Case{2, {0, 1, 1}}, Case{3, {0, 1, 2}}, Case{8, {0, 1, 2}}}) {
        std::vector<int> part_of;
        EXPECT_EQ(in_parts(d_, c.parts, part_of), expected) << c.parts;
        EXPECT_EQ(part_of, c.part_of) << c.parts;
    }
    // An error in any part is the call's.
    const auto none = [](int, const db::Recordset&) {};
    EXPECT_EQ(error_of([&] { d_.for_each_row_in_parts("Nowhere", "A", 3, none); }), db::kErrNoSuchTable);
    // An unknown column gives the same error number as the plain query does.
    EXPECT_EQ(error_of([&] { d_.for_each_row_in_parts("Segment", "Nothing", 3, none); }),
              error_of([&] { d_.for_each_row("SELECT Nothing FROM Segment", [](const db::Recordset&) {}); }));
    EXPECT_EQ(error_of([&] {
                  // Part 2 reads the text 00B1 as a date, and the type mismatch that causes comes
                  // out of the whole call.
                  d_.for_each_row_in_parts("Segment", "Segment", 3, [](int k, const db::Recordset& r) {
                      if (k == 2) r.field(0).as_date();
                  });
              }),
              db::kErrTypeMismatch);

    std::vector<int> part_of;

    std::string path = dir_.file("segments.sqlite");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE Segment (Segment TEXT, Length REAL); INSERT INTO Segment VALUES ('0010', "
                           "1.5), ('0020', 2.5), ('0030', 3.5)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto direct = db::Database::open(path);
    // An SQLite table of the same name and columns, opened directly.
    EXPECT_EQ(in_parts(direct, 3, part_of), whole(direct));
    EXPECT_EQ(part_of, std::vector<int>({0, 0, 0}));
}

// Rows that meet a condition, read in parts: each once, in the table's
// order, the condition kept whole beside each part's bounds.
TEST_F(Inventory, RowsInPartsMeetingACondition) {
    const auto in_parts = [&](std::string_view where, int parts) {
        std::vector<std::vector<std::string>> part(static_cast<std::size_t>(parts));
        d_.for_each_row_in_parts("Segment", "Segment", where, parts, [&](int k, const db::Recordset& r) {
            part.at(static_cast<std::size_t>(k)).push_back(r.field(0).as_text());
        });
        std::vector<std::string> rows;
        for (const auto& p : part) rows.insert(rows.end(), p.begin(), p.end());
        return rows;
    };
    const auto whole = [&](const std::string& where) {
        std::vector<std::string> rows;
        d_.for_each_row("SELECT Segment FROM Segment WHERE " + where + " ORDER BY rowid",
                        [&](const db::Recordset& r) { rows.push_back(r.field(0).as_text()); });
        return rows;
    };
    for (const std::string where : {"Length > 1", "Segment <> '' OR Length < 0", "Length < 0"})
        for (int parts : {1, 2, 3, 8}) EXPECT_EQ(in_parts(where, parts), whole(where)) << where << ", " << parts;
    // All three rows meet the OR condition, and each must come once. If a part's bounds did not
    // apply to the whole condition, a part could return rows outside its range and the count would
    // be more than 3.
    EXPECT_EQ(in_parts("Segment <> '' OR Length < 0", 3).size(), 3u);
    EXPECT_EQ(error_of([&] { in_parts("Nothing > 1", 3); }), error_of([&] { whole("Nothing > 1"); }));
}

// Another connection belongs to the open it came from: an exclusive open
// does not keep it out, it reads the same rows on another thread, and it
// reads its pages as that open does.
TEST_F(Inventory, AnotherConnectionOfAnOpen) {
    const auto rows = [](const db::Database& d) {
        std::vector<std::string> got;
        d.for_each_row("SELECT Segment FROM Segment WHERE Length > ?1 ORDER BY rowid", {"1"},
                       [&](const db::Recordset& r) { got.push_back(r.field(0).as_text()); });
        return got;
    };
    d_.close();
    // ReadCalls asks for pages to be read with read calls rather than through a memory map, so
    // mmap_size is 0.
    auto mine = db::Database::open(path_, db::OpenMode::Exclusive, {}, db::PageReads::ReadCalls);
    auto other = mine.another_connection();
    std::vector<std::string> there;
    // The other connection runs its query on a thread of its own and gives the same rows as mine.
    std::thread([&] { there = rows(other); }).join();
    EXPECT_EQ(there, rows(mine));
    EXPECT_EQ(there, (std::vector<std::string>{"00A1", "00a2"}));
    EXPECT_EQ(one(other, "PRAGMA mmap_size"), "0");
    // The exclusive hold belongs to mine, so a fresh open is refused whether the other connection
    // is open or closed.
    EXPECT_EQ(error_of([&] { db::Database::open(path_); }), db::kErrFileInUse) << "still held by the open alone";
    other.close();
    EXPECT_EQ(error_of([&] { db::Database::open(path_); }), db::kErrFileInUse);
    mine.close();
    EXPECT_EQ(error_of([&] { db::Database().another_connection(); }), db::kErrNotOpen);
}

// A connection reads pages through a map unless the open asks for read
// calls; a connection moved to a new copy by an index keeps the way asked.
TEST_F(Inventory, PagesAreReadAsTheOpenAsks) {
    d_.close();
    struct Case {
        db::PageReads pages;
        bool mapped;
    };
    // In both page modes, the setting is kept after create_index makes a new copy and passes to
    // another connection. mmap_size is 0 only when pages are read with read calls.
    for (const Case& c : {Case{db::PageReads::Mapped, true}, Case{db::PageReads::ReadCalls, false}}) {
        auto d = db::Database::open(path_, db::OpenMode::Shared, {}, c.pages);
        EXPECT_EQ(one(d, "PRAGMA mmap_size") != "0", c.mapped);
        d.create_index("Segment", {"Length"});
        EXPECT_EQ(one(d, "PRAGMA mmap_size") != "0", c.mapped) << "after a new copy";
        EXPECT_EQ(one(d.another_connection(), "PRAGMA mmap_size") != "0", c.mapped) << "another connection";
    }
    EXPECT_NE(one(db::Database::open(path_), "PRAGMA mmap_size"), "0") << "mapped unless asked";
}

TEST_F(Inventory, ExclusiveOpenKeepsOthersOut) {
    d_.close();
    auto mine = db::Database::open(path_, db::OpenMode::Exclusive);
    EXPECT_EQ(error_of([&] { db::Database::open(path_); }), db::kErrFileInUse);
    EXPECT_EQ(error_of([&] { db::Database::open(path_, db::OpenMode::Exclusive); }), db::kErrFileInUse);
    mine.close();
    // Shared opens can be held together, but while they are held an exclusive open is refused.
    auto shared1 = db::Database::open(path_);
    auto shared2 = db::Database::open(path_);
    EXPECT_EQ(error_of([&] { db::Database::open(path_, db::OpenMode::Exclusive); }), db::kErrFileInUse);
}

// A HOME that is unset or not a full name is the password file's, never the
// folder the program was started from nor a fixed name in /tmp.
TEST_F(DbTest, CacheFolderFollowsTheXdgRule) {
    const char* home = std::getenv("HOME");
    std::string saved_home = home ? home : "";
    const passwd* pw = ::getpwuid(::geteuid());
    // The home from the password file is used when HOME cannot be. A home of / gives
    // /.cache/Tessawin, not //.cache/Tessawin.
    const std::string own = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
    const std::string own_cache = (own == "/" ? "" : own) + "/.cache/Tessawin";
    struct Case {
        const char* xdg;   // nullptr: unset
        const char* home;  // nullptr: unset
        std::string folder;
    } cases[] = {
        {"/var/cache/me", "/home/me", "/var/cache/me/Tessawin"},
        {nullptr, "/home/me", "/home/me/.cache/Tessawin"},
        {"", "/home/me", "/home/me/.cache/Tessawin"},
        {"relative/cache", "/home/me", "/home/me/.cache/Tessawin"},  // only an absolute path counts
        {nullptr, nullptr, own_cache},
        {nullptr, "relative/home", own_cache},
        {"relative/cache", "", own_cache},
    };
    for (const auto& c : cases) {
        // If the password file gives no usable home, the cases that depend on it are skipped.
        if (own.empty() && c.folder == own_cache) continue;
        if (c.xdg)
            ::setenv("XDG_CACHE_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        if (c.home)
            ::setenv("HOME", c.home, 1);
        else
            ::unsetenv("HOME");
        EXPECT_EQ(db::cache_folder(), c.folder) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    // HOME is restored here. XDG_CACHE_HOME is restored by the fixture's TearDown.
    if (home)
        ::setenv("HOME", saved_home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

// ------------------------------------------------------------ bad files

TEST_F(DbTest, FilesThatCannotBeReadGiveAnError) {
    std::string good = write_mdb("good.mdb", "T", {{"A", jet::Type::Long}, {"B", jet::Type::Memo}},
                                 {{num(1), text(std::string(5000, 'b'))}, {num(2), {}}});
    std::string bytes = testfiles::read_text(good);
    // A fixed seed gives the same random bytes on every run.
    std::mt19937 rng(42);
    auto random_bytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    };
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty.mdb", ""},
        {"text.mdb", "Segment,Km\n0010,1.5\n"},
        {"random.mdb", random_bytes(20000)},
        {"header_only.mdb", bytes.substr(0, 4096)},
        {"truncated.mdb", bytes.substr(0, bytes.size() / 2)},
        {"cut_mid_page.mdb", bytes.substr(0, 3 * 4096 + 100)},
        {"random_after_header.mdb", bytes.substr(0, 4096) + random_bytes(bytes.size() - 4096)},
        {"random_pages.mdb", bytes.substr(0, 3 * 4096) + random_bytes(bytes.size() - 3 * 4096)},
    };
    // An empty file, plain text, random bytes, a file cut short anywhere, or one whose pages are
    // replaced by noise: each gives kErrUnrecognizedFormat when opened.
    for (const auto& c : cases) {
        std::string path = dir_.file(c.name);
        testfiles::write_text(path, c.content);
        int err = error_of([&] { db::Database::open(path); });
        EXPECT_EQ(err, db::kErrUnrecognizedFormat) << c.name;
    }
    // No half-made copy is left behind, and a good file still opens.
    for (const auto& f : cache_files()) EXPECT_EQ(f.find(".part-"), std::string::npos) << f;
    auto d = db::Database::open(good);
    EXPECT_EQ(one(d, "SELECT length(B) FROM T WHERE A = 1"), "5000");

    // A missing file gives kErrFileNotFound. A folder given as the file gives
    // kErrUnrecognizedFormat.
    EXPECT_EQ(error_of([&] { db::Database::open(dir_.file("missing.mdb")); }), db::kErrFileNotFound);
    EXPECT_EQ(error_of([&] { db::Database::open(dir_.path().string()); }), db::kErrUnrecognizedFormat);
}

TEST_F(DbTest, StaleStoredRowCountStillReadsEveryLiveRow) {
    // The table is written with four live rows and one deleted row. Whatever row count it is
    // given, from 0 up to 400, the read gives exactly the four live rows and never the deleted 99.
    for (std::uint32_t stored : {0u, 3u, 5u, 400u}) {
        std::string path = dir_.file("count" + std::to_string(stored) + ".mdb");
        {
            jet::Writer w(path, jet::Version::Ace2010);
            int t = w.add_table("Table1", {{"A", jet::Type::Long}});
            for (int i = 1; i <= 4; ++i) w.add_row(t, {num(i)});
            w.add_row(t, {num(99)}, jet::RowForm::Deleted);
            w.set_stored_row_count(t, stored);
            w.finish();
        }
        auto d = db::Database::open(path);
        EXPECT_EQ(one(d, "SELECT group_concat(A) FROM Table1"), "1,2,3,4") << stored;
    }
}

TEST_F(DbTest, TableWithADateTimeExtendedColumnIsRefusedNeverNull) {
    std::string path = dir_.file("extended.mdb");
    {
        jet::Writer w(path, jet::Version::Ace2016);
        int t = w.add_table("Visits", {{"ID", jet::Type::Long}, {"Seen", jet::Type::DateTimeExtended}});
        w.add_row(t, {num(1), text("0000000000000737000:0000000000000000000")});
        w.add_row(t, {num(2), {}});
        int s = w.add_table("Segment", {{"Segment", jet::Type::Text, 4}});
        w.add_row(s, {text("0010")});
        w.finish();
    }
    // Other tables are read; the refused one is named whatever is asked of it.
    auto d = db::Database::open(path, db::OpenMode::Shared, {{"Visits", {"ID"}, ""}});
    EXPECT_EQ(one(d, "SELECT Segment FROM Segment"), "0010");
    // Reading, counting, reading in parts and indexing Visits are each refused, naming the column
    // and its data type.
    const std::function<void()> asks[] = {
        [&] { d.open_recordset("SELECT Seen FROM Visits"); },
        [&] { d.open_recordset("SELECT ID FROM Visits WHERE ID = 1"); },
        [&] { d.open_recordset("SELECT count(*) FROM Visits"); },
        [&] { d.for_each_row_in_parts("Visits", "ID", 4, [](int, const db::Recordset&) {}); },
        [&] { d.create_index("Visits", {"Seen"}); },
    };
    for (const auto& ask : asks) {
        try {
            ask();
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.number(), db::kErrUnrecognizedFormat);
            EXPECT_NE(e.description().find("Table Visits cannot be read: its column Seen is of the data type "
                                           "Date/Time Extended"),
                      std::string::npos)
                << e.description();
        }
    }
}

TEST_F(DbTest, FullCacheFolderIsNamedAsTheCause) {
    std::vector<std::vector<jet::Value>> rows;
    for (int i = 0; i < 2000; ++i) rows.push_back({num(i), text(std::string(100, 'x'))});
    std::string path = write_mdb("HMZ_Data_202004.mdb", "T", {{"A", jet::Type::Long}, {"B", jet::Type::Text}}, rows);
    // With the copy held to 4 pages, 2000 rows of 100 characters do not fit, so the open fails as
    // it would with a full cache folder.
    db::detail::set_copy_page_limit(4);
    try {
        db::Database::open(path);
        ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.number(), db::kErrDiskFull);
        EXPECT_NE(e.description().find("cache folder " + cache().string() + " is full"), std::string::npos)
            << e.description();
        // The cause named is the full folder, not a file that cannot be read.
        EXPECT_EQ(e.description().find("Unrecognized"), std::string::npos) << e.description();
    }
    // A limit of 0 removes the cap. The failed copy left nothing behind, and the same file then
    // opens.
    db::detail::set_copy_page_limit(0);
    EXPECT_TRUE(cache_files().empty());
    EXPECT_EQ(one(db::Database::open(path), "SELECT count(*) FROM T"), "2000");
}

// A cache folder the copy cannot be made in is named as such, whatever the
// file: a file where the folder (or the folder above it) should be.
TEST_F(DbTest, ACacheFolderThatCannotBeWrittenToIsNamed) {
    std::string path = write_mdb("segallversions.mdb", "T", {{"A", jet::Type::Long}}, {{num(1)}});
    const fs::path folder = cache();
    struct Case {
        const char* name;
        fs::path file;
    } cases[] = {{"a file where the folder goes", folder},
                 {"a file where the folder above goes", folder.parent_path()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the folder above the cache and puts a plain file where the cache folder
        // or its parent should be, so the copy's folder cannot be made.
        fs::remove_all(folder.parent_path());
        fs::create_directories(c.file.parent_path());
        testfiles::write_text(c.file.string(), "not a folder");
        try {
            db::Database::open(path);
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.number(), db::kErrCacheFolder);
            EXPECT_NE(e.description().find("The cache folder " + folder.string() + " cannot be written to ("),
                      std::string::npos)
                << e.description();
            // The message names the file being opened as well as the folder.
            EXPECT_NE(e.description().find(path), std::string::npos) << e.description();
            EXPECT_EQ(e.description().find("Unrecognized"), std::string::npos) << e.description();
        }
    }
    fs::remove_all(folder.parent_path());
    EXPECT_EQ(one(db::Database::open(path), "SELECT count(*) FROM T"), "1");
}

TEST_F(DbTest, LargeTableConvertsWhole) {
    // Segments 0000 to 0999 each get 100 rows, with RowNum running from 0 to 99.
    constexpr int kRows = 100000;
    std::string path = dir_.file("geometry.mdb");
    {
        jet::Writer w(path);
        int t = w.add_table("SegLatLonKm", {{"Segment", jet::Type::Text, 4},
                                            {"RowNum", jet::Type::Long},
                                            {"Km_Scaled", jet::Type::Single},
                                            {"Km_Calc", jet::Type::Single},
                                            {"Latitude", jet::Type::Double},
                                            {"Longitude", jet::Type::Double}});
        for (int i = 0; i < kRows; ++i) {
            char seg[8];
            std::snprintf(seg, sizeof seg, "%04d", i / 100);
            double km = (i % 100) * 0.05;
            w.add_row(t, {std::string(seg), std::int64_t{i % 100}, km, km * 1.01, 45.0 + i * 1e-5, -75.0 - i * 1e-5});
        }
        w.finish();
    }
    auto d = db::Database::open(path);
    d.create_index("SegLatLonKm", {"Segment", "Km_Scaled"});
    EXPECT_EQ(one(d, "SELECT count(*) FROM SegLatLonKm"), std::to_string(kRows));
    // The rows keep the file's order: row i is the i-th written.
    EXPECT_EQ(one(d, "SELECT count(*) FROM SegLatLonKm WHERE rowid <> CAST(Segment AS INTEGER) * 100 + RowNum + 1"),
              "0");
    // Each segment's RowNum values sum to 0 + 1 + … + 99 = 4950, and there are kRows / 100 = 1000
    // segments.
    EXPECT_EQ(one(d, "SELECT sum(RowNum) FROM SegLatLonKm"), std::to_string(kRows / 100 * 4950));
    auto rs = d.open_recordset(
        "SELECT RowNum, Km_Scaled, Latitude, Longitude FROM SegLatLonKm WHERE Segment = '0997' ORDER BY Km_Scaled");
    ASSERT_EQ(rs.record_count(), 100);
    rs.move_last();
    EXPECT_EQ(rs["RowNum"].as_long(), 99);
    EXPECT_EQ(rs["Km_Scaled"].as_single(), static_cast<float>(99 * 0.05));
    // RowNum 99 of segment 0997 is row 99799 counted from 0, so its latitude is 45 + 99799 × 1e-5.
    EXPECT_EQ(rs["Latitude"].as_double(), 45.0 + 99799 * 1e-5);
}

// A table far larger than the copy takes in at one go is read, inserted and
// appended in pieces at once; a failure in any of them fails the whole copy,
// says why, and leaves nothing behind.
TEST_F(DbTest, ATableCopiedInPiecesFailsWholeWhereverItFails) {
    // Each value is its row × 40 plus its column, so a row out of place or a changed value shows
    // up in the checks below.
    constexpr int kRows = 30000, kCols = 40;
    std::vector<jet::Column> cols;
    for (int c = 0; c < kCols; ++c) cols.push_back({"C" + std::to_string(c), jet::Type::Long});
    std::vector<std::vector<jet::Value>> rows;
    for (int i = 0; i < kRows; ++i) {
        std::vector<jet::Value> row;
        for (int c = 0; c < kCols; ++c) row.push_back(num(i * kCols + c));
        rows.push_back(std::move(row));
    }
    const std::string path = write_mdb("wide.mdb", "T", cols, rows);
    const std::string whole = testfiles::read_text(path);
    // The table's last data page, whose rows are read last: a data page
    // names its table's definition, as its first (page 4) does.
    constexpr std::size_t kPage = 4096;
    const auto owner = [&](std::size_t page) { return whole.substr(page * kPage + 4, 4); };
    // Searches back from the last page of the file for this table's last data page, which must lie
    // beyond page 100.
    std::size_t last = whole.size() / kPage - 1;
    while (last > 4 && (whole[last * kPage] != 1 || owner(last) != owner(4))) --last;
    ASSERT_GT(last, 100u);

    int whole_pages = 0;
    {
        auto d = db::Database::open(path);
        // The page count of a good copy sets the scale for the cap at half the copy.
        whole_pages = std::stoi(one(d, "PRAGMA page_count"));
    }
    // The good copy is removed, so each case converts the file afresh.
    fs::remove_all(cache());

    struct Case {
        const char* what;
        int page_limit_percent;  // of the whole copy's pages, 0 for no cap
        bool damage_last_page;
        int error;
        const char* message;
    } cases[] = {
        {"whole", 0, false, 0, ""},
        {"the cache fills half way", 50, false, db::kErrDiskFull, "is full"},
        {"a row of the last page is damaged", 0, true, db::kErrUnrecognizedFormat, "row 0 of page %d is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = whole;
        if (c.damage_last_page) {
            // Its first row slot, pointing past the end of the page.
            bytes[last * kPage + 14] = '\xFF';
            bytes[last * kPage + 15] = '\x1F';
        }
        const std::string file = dir_.file(std::string("wide-") + (c.damage_last_page ? "damaged" : "") + ".mdb");
        testfiles::write_text(file, bytes);
        // A page_limit_percent of 0 gives a limit of 0, which means no cap. 50 caps the copy at
        // half the pages a whole copy needs.
        db::detail::set_copy_page_limit(whole_pages * c.page_limit_percent / 100);
        int error = 0;
        std::string description;
        try {
            auto d = db::Database::open(file);
            EXPECT_EQ(one(d, "SELECT count(*) FROM T"), std::to_string(kRows));
            // For every row, rowid must equal C0 / 40 + 1 and C39 must equal C0 + 39, which shows
            // the copy is whole and in order.
            EXPECT_EQ(one(d, "SELECT count(*) FROM T WHERE rowid <> C0 / 40 + 1 OR C39 <> C0 + 39"), "0");
        } catch (const db::Error& e) {
            error = e.number();
            description = e.description();
        }
        db::detail::set_copy_page_limit(0);
        EXPECT_EQ(error, c.error) << description;
        char message[80];
        // %d takes the last page's number, so in the damaged case the message must name row 0 of
        // that page. The other cases have no %d.
        std::snprintf(message, sizeof message, c.message, static_cast<int>(last));
        EXPECT_NE(description.find(message), std::string::npos) << description;
        if (c.error) {
            // A copy that failed, at whatever point, leaves no copy in the cache.
            EXPECT_TRUE(cache_files().empty());
        }
        fs::remove_all(cache());
    }
}

}  // namespace
