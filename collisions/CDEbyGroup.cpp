/*
 * Builds two CSV summary tables of collision counts from a CDE extract. The first counts
 * collisions by section, month and severity. It reads a section list file, then counts the
 * extract's rows in a flat int16 array. It adds a "-SUM" line for each run of adjacent sections
 * that share the text before their first '-'. The second counts collisions by numeric group and
 * calendar quarter, in an "All" column and two diagram classes. The section list and its split
 * parts stay in file-level vectors after a run, for SectionList and SectionCount. Both commands
 * build the whole table in memory and write it only when every check has passed, so an error box
 * means no file was written.
 */
#include "collisions/CDEbyGroup.h"

#include <array>
#include <vector>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DataFolders.h"
#include "common/LocalTime.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "common/WholeNumber.h"
#include "common/text_util.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;
// Titles of the message boxes for the first command and the second command.
constexpr const char* kByGroup = "CDE_Sum_by_Group";
constexpr const char* kByQuarter = "CDE_Sum_by_Group_and_Quarter";
// Largest int16_t value; every counter is checked against it before it is incremented, so none can
// wrap.
constexpr int kCounterMax = 32767;

// The section list and its parts, kept from one run to the next.
std::vector<std::string> Sec_List(cdebygroup::kMaxSections + 1);
// Text before and after the first '-' of each Sec_List entry, filled for 1..N_Sec after counting;
// index 0 is unused.
std::vector<std::string> Sec_Main(cdebygroup::kMaxSections + 1);
std::vector<std::string> Sec_Sub(cdebygroup::kMaxSections + 1);
// Number of used Sec_List entries; entries are 1-based.
int16_t N_Sec = 0;

void Warn(const std::string& mes, const char* title) {
    ui::MsgBox(mes, ui::vbExclamation, title);
}

// Zero-pads the magnitude and then prefixes the sign, so the width leaves out the sign: Pad(7, 2)
// gives "07" and Pad(-5, 3) gives "-005".
std::string Pad(int v, int width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return v < 0 ? "-" + s : s;
}

// Splits a line into at most n fields, each stripped of quotes and blanks.
int16_t SplitStripped(const std::string& line, std::vector<std::string>& fields) {
    // CSV_Split fills fields 1..n, and entries past n keep whatever an earlier line left there.
    int16_t n = 0;
    CSV_Split(line, fields, n);
    for (int16_t i = 1; i <= n; ++i) fields[static_cast<size_t>(i)] = StripQuotes(fields[static_cast<size_t>(i)]);
    return n;
}

// 1-based position of the first field equal to one of the names, else 0.
int16_t FindColumn(const std::vector<std::string>& names, int16_t n, std::initializer_list<const char*> wanted) {
    // Names are tried in the order given, so an earlier name wins even when a later one stands
    // further left in the heading.
    for (const char* w : wanted) {
        int16_t idx = 0;
        if (Find_Str(w, names, n, idx)) return idx;
    }
    return 0;
}

// A column of 0 (not found) or one past the record's end gives an empty text rather than a stale
// entry left in the reused vector.
std::string Field(const std::vector<std::string>& fields, int16_t n, int16_t col) {
    return col >= 1 && col <= n ? fields[static_cast<size_t>(col)] : std::string();
}

// Year and month of a "yyyy-mm-dd" text: four digits, "-", two digits.
bool YearMonth(const std::string& date, int& year, int& month) {
    // The length test comes before any indexing; only the year and month digits are checked, so
    // "2012-07-xx" still gives 2012 and 7, while "2012-7-15" fails because position 6 is '-'.
    if (date.size() < 7 || date[4] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6})
        if (date[static_cast<size_t>(i)] < '0' || date[static_cast<size_t>(i)] > '9') return false;
    year = std::stoi(date.substr(0, 4));
    month = std::stoi(date.substr(5, 2));
    return true;
}

bool DifferentFolders(const std::string& a, const std::string& b) {
    // Paths are compared as text after ASCII upper-casing, so "C:\Data" and "c:\data" count as the
    // same folder.
    return text::ascii_upper_case(a) != text::ascii_upper_case(b);
}

// Refuses an output that would replace one of the command's inputs.
bool OutputIsAnInput(const std::string& out, std::initializer_list<std::string> inputs, const char* title) {
    for (const std::string& in : inputs) {
        // An empty input name is never matched against the output.
        if (in.empty()) continue;
        if (SameFile(out, in)) {
            Warn("The output file " + out + CRLF + "is the input file " + in + "." + CRLF + "Nothing was written.",
                 title);
            return true;
        }
    }
    return false;
}

// Opens the extract and reads its heading line; false after a box when it
// cannot be opened or is empty.
bool Open_Heading(TextInputFile& cde, const std::string& cdePath, const char* title, std::string& line, bool& eof) {
    if (!cde.Open(cdePath)) {
        Warn(FileOpenErrorMsg("input", cdePath, cde.error()), title);
        return false;
    }
    TheMainForm().ShowStatus("Opened input CDE file " + cdePath, true);
    TheMainForm().ShowStatus("Analysing header record.", true);
    // The heading is record 1 in the unclosed-quote message; Read_Record returns false only for
    // such a quote, and eof on this first read is treated as an empty file.
    if (!Read_Record(cde, line, eof)) {
        Warn(Unclosed_Quote_Msg(cde, cdePath, 1), title);
        return false;
    }
    if (eof) {
        Warn("File " + cdePath + CRLF + "is empty.", title);
        return false;
    }
    return true;
}

// The heading's column of the first of the names; false after a box naming
// the field (as shown) when there is none.
bool Heading_Column(const std::vector<std::string>& fields, int16_t nHead, std::initializer_list<const char*> names,
                    const std::string& shown, const std::string& cdePath, const char* title, int16_t& col) {
    col = FindColumn(fields, nHead, names);
    if (col != 0) return true;
    Warn("No " + shown + " field found in the heading record of " + cdePath, title);
    return false;
}

// Each record after the heading, split into fields, handed to take with its
// number until take returns false; then the records read are counted in the
// status box. False when take stopped the run, or after a box when the file
// ends inside a quoted field.
template <class F>
bool Each_Record(TextInputFile& cde, const std::string& cdePath, const char* title, bool& eof,
                 std::vector<std::string>& fields, F&& take) {
    // Blank lines are skipped and not counted, so the record numbers in messages count only
    // non-blank records after the heading.
    std::string line;
    int32_t nRead = 0;
    while (!eof) {
        if (!Read_Record(cde, line, eof)) {
            Warn(Unclosed_Quote_Msg(cde, cdePath, nRead + 1) + CRLF + "Nothing was written.", title);
            return false;
        }
        if (IsBlankLine(line)) continue;
        ++nRead;
        const int16_t n = SplitStripped(line, fields);
        // A take that returns false has already shown its own box, so none is added here.
        if (!take(n, nRead)) return false;
    }
    // The file is closed and the count shown only when every record was taken.
    cde.Close();
    TheMainForm().ShowStatus(std::to_string(nRead) + " input data records read.", true);
    return true;
}

// Writes the whole table; false after a box when the file cannot be written.
bool Write_Table(const std::string& outPath, const std::string& text, const char* title) {
    TextOutputFile out;
    if (!out.Open(outPath)) {
        Warn(FileOpenErrorMsg("output", outPath, out.error()), title);
        return false;
    }
    TheMainForm().ShowStatus("Opened output csv file " + outPath, true);
    out.Write(text);
    // A failed close is reported with the same message as a failed open, and the caller then
    // writes no status lines.
    if (!out.Close()) {
        Warn(FileOpenErrorMsg("output", outPath, out.error()), title);
        return false;
    }
    return true;
}

}  // namespace

namespace cdebygroup {
// The sections of the latest first-command run, valid at indexes 1..SectionCount().
const std::vector<std::string>& SectionList() {
    return Sec_List;
}
int16_t SectionCount() {
    return N_Sec;
}
}  // namespace cdebygroup

// ---------------------------------------------------------------------------
// Sums by section, month and severity

void cmdCDEByMonth_Click(MainForm& form) {
    int16_t Year1 = 0, Year2 = 0;
    // Each year must be a whole number from 1 to 9999.
    if (!Whole_Number(form.txtYear1.Text(), Year1) || !Whole_Number(form.txtYear2.Text(), Year2) || Year1 < 1 ||
        Year1 > 9999 || Year2 < 1 || Year2 > 9999) {
        ui::MsgBox("Enter the first and last years as 4-digit years, for example 2010 and 2015.", ui::vbExclamation,
                   "Bad Year");
        form.txtYear1.SetFocus();
        return;
    }
    if (!form.GetFileName(form.SSA_Folder, form.SSA_File, form.ssa_folder, form.ssa_file, form.ssa_fullname)) return;
    std::string out;
    if (!form.Check_OutFolder(out)) return;
    // The tab starts on the sample's section-analysis report, which its other
    // commands read; this one reads the analysis's extract beside it, so that
    // every command runs on the first-run inputs.
    std::string folder = form.ssa_folder, file = form.ssa_file;
    const std::string sample = Sample_Folder() + "collisions/";
    if (SameFile(form.ssa_fullname, sample + kSampleSSAReport)) {
        folder = sample;
        file = kSampleSSAExtract;
        form.ShowStatus(std::string(kSampleSSAReport) + " is the sample's section-analysis report, not a CDE extract." +
                            CRLF + "Reading the sample's in-section CDE extract " + file + " beside it instead.",
                        true);
    }
    // The list file name is joined to the extract's folder, so after the sample swap it is looked
    // for in the sample folder too.
    CDE_Sum_by_Group(folder, file, TrimSpaces(form.txtSectionListFile.Text()), out, Year1, Year2);
}

namespace {

using cdebygroup::kMaxMonths;
using cdebygroup::kMaxSections;

// counts[section][month][severity], 1-based
using Counts = std::vector<int16_t>;
// Flattens [section][month][severity] with row lengths kMaxMonths+1 and 4, so index 0 of each
// dimension is never used and one slot in four stays 0; section 2, month 3, severity 1 is
// (2*(kMaxMonths+1)+3)*4+1.
size_t CountAt(int s, int m, int v) {
    return (static_cast<size_t>(s) * (kMaxMonths + 1) + m) * 4 + v;
}

// The sections named in the list file, in its order; false after a box.
bool ReadSectionList(const std::string& listPath) {
    // Appends onto Sec_List from N_Sec, so the caller clears both first; the first field of each
    // record after the heading names one section.
    TextInputFile list;
    if (!list.Open(listPath)) {
        Warn(FileOpenErrorMsg("input", listPath, list.error()), kByGroup);
        return false;
    }
    std::vector<std::string> fields(201);
    std::string line;
    bool eof = false;
    // the heading, then one section a record
    int32_t record = 1;
    // A list that holds only its heading yields no sections, and every group in the extract is
    // then added with a warning.
    bool whole = Read_Record(list, line, eof);
    TheMainForm().ShowStatus("Reading Section List file " + listPath, true);
    while (whole && !eof) {
        ++record;
        whole = Read_Record(list, line, eof);
        if (!whole) break;
        if (IsBlankLine(line)) continue;
        if (N_Sec >= kMaxSections) {
            Warn("The Section List file " + listPath + " holds more than 500 sections." + CRLF + "Nothing was written.",
                 kByGroup);
            return false;
        }
        SplitStripped(line, fields);
        // The name starts a table line unquoted, so a line break inside a quoted field would split
        // that line.
        if (fields[1].find_first_of("\r\n") != std::string::npos) {
            Warn("The section name holds a line break at record " + std::to_string(record) + " of " + listPath + "." +
                     CRLF + "Nothing was written.",
                 kByGroup);
            return false;
        }
        Sec_List[static_cast<size_t>(++N_Sec)] = fields[1];
    }
    if (!whole) {
        Warn(Unclosed_Quote_Msg(list, listPath, record) + CRLF + "Nothing was written.", kByGroup);
        return false;
    }
    return true;
}

// Counts the extract's collisions by section, month and severity; false
// after a box.
bool CountCollisions(TextInputFile& cde, bool& eof, const std::string& cdePath, int16_t Year1, Counts& counts) {
    // On success eof is true and cde is closed; the three columns are looked up under either
    // spelling, and any missing one stops the run.
    std::string line;
    if (!Open_Heading(cde, cdePath, kByGroup, line, eof)) return false;
    std::vector<std::string> fields(201);
    const int16_t nHead = SplitStripped(line, fields);
    int16_t cGroup = 0, cSev = 0, cDate = 0;
    if (!Heading_Column(fields, nHead, {"GROUP_ID", "Group ID"}, "'Group ID'", cdePath, kByGroup, cGroup) ||
        !Heading_Column(fields, nHead, {"SEVERITY_TYPE", "Severity Type"}, "SEVERITY_TYPE", cdePath, kByGroup, cSev) ||
        !Heading_Column(fields, nHead, {"CLSNDATE", "Collision Date"}, "CLSNDATE", cdePath, kByGroup, cDate))
        return false;

    TheMainForm().ShowStatus("Reading input CDE file.", true);
    return Each_Record(cde, cdePath, kByGroup, eof, fields, [&](int16_t n, int32_t nRead) {
        const std::string rec = " at record " + std::to_string(nRead) + " of " + cdePath;
        auto stop = [&](const std::string& why) {
            Warn(why + rec + "." + CRLF + "Nothing was written.", kByGroup);
            return false;
        };

        const std::string group = Field(fields, n, cGroup);
        // the table's lines start with the name, unquoted
        if (group.find_first_of("\r\n") != std::string::npos) return stop("The Group ID holds a line break");
        int16_t s = 0;
        // A group missing from the list is appended after the listed sections, with one warning
        // box the first time it appears; later records then find it.
        if (!Find_Str(group, Sec_List, N_Sec, s)) {
            if (N_Sec >= kMaxSections) return stop("More than 500 sections");
            Sec_List[static_cast<size_t>(++N_Sec)] = group;
            s = N_Sec;
            Warn("Section " + group + " was not in the Section List file!", kByGroup);
        }
        const std::string date = Field(fields, n, cDate);
        int year = 0, month = 0;
        if (!YearMonth(date, year, month) || month < 1 || month > 12)
            return stop("CLSNDATE " + date + " is not a date yyyy-mm-dd");
        // Months run from January of Year1: with Year1 2010, "2011-03-05" gives (2011-2010)*12+3 =
        // 15. Earlier dates give m < 1 and stop the run instead of being skipped.
        const int m = (year - Year1) * 12 + month;
        // The bound is kMaxMonths, not the table's width, so dates after Year2 are counted, but
        // only months 1..N_M reach the table.
        if (m < 1 || m > kMaxMonths)
            return stop("CLSNDATE " + date + " lies outside January " + std::to_string(Year1) +
                        " and the 500 months after it");
        int16_t sev = 0;
        const std::string sevText = Field(fields, n, cSev);
        if (!Whole_Number(sevText, sev) || sev < 1 || sev > 3)
            return stop("SEVERITY_TYPE " + sevText + " is not 1, 2 or 3" + numfield::Hint(sevText));
        int16_t& c = counts[CountAt(s, m, sev)];
        // The cap is tested before the increment, so a cell holds at most 32767.
        if (c >= kCounterMax) return stop("More than 32767 collisions of one section, month and severity");
        ++c;
        return true;
    });
}

// The table's lines, every section's and every main section's sum; false
// after a box when one does not fit its counters.
bool TableBody(const Counts& counts, int N_M, std::string& body, int32_t& nNonSum, int32_t& nSum) {
    // One table line: its name, total and month cells, summed over sections
    // first..last. False when a cell or the total passes the counters' range.
    auto line_of = [&](const std::string& name, int first, int last, std::string& text) {
        int32_t total = 0;
        std::string cells;
        // Cells go month by month, severities 1..3 within each, matching the heading's Fatal,
        // Injury, PDO columns.
        for (int i = 1; i <= N_M; ++i) {
            for (int v = 1; v <= 3; ++v) {
                int32_t sum = 0;
                for (int sec = first; sec <= last; ++sec) sum += counts[CountAt(sec, i, v)];
                if (sum > kCounterMax) return false;
                total += sum;
                cells += "," + std::to_string(sum);
            }
        }
        if (total > kCounterMax) return false;
        text = name + "," + std::to_string(total) + cells + CRLF;
        return true;
    };
    auto add = [&](const std::string& name, int a, int b) {
        std::string text;
        if (!line_of(name, a, b, text)) {
            Warn("The line of " + name + " has more than 32767 collisions in a cell or in its total." + CRLF +
                     "Nothing was written.",
                 kByGroup);
            return false;
        }
        body += text;
        return true;
    };
    // first is the start of the current run of sections sharing a main part; last is the latest
    // later section in that run with a sub part, or 0 when there is none. A sum line covers
    // first..last and follows the run's own lines; for the list A-1, A-2, B the lines are A-1,
    // A-2, A-SUM, B.
    int first = 1, last = 0;
    for (int s = 1; s <= N_Sec; ++s) {
        if (s > 1) {
            if (Sec_Main[static_cast<size_t>(s)] != Sec_Main[static_cast<size_t>(s - 1)]) {
                if (last > first) {
                    if (!add(Sec_Main[static_cast<size_t>(first)] + "-SUM", first, last)) return false;
                    ++nSum;
                }
                first = s;
                last = 0;
            } else if (!Sec_Sub[static_cast<size_t>(s)].empty()) {
                last = s;
            } else {
                ui::MsgBox("Same main sec, no sub sec: " + Sec_Main[static_cast<size_t>(s)], ui::vbExclamation);
            }
        }
        if (!add(Sec_List[static_cast<size_t>(s)], s, s)) return false;
        ++nNonSum;
    }
    // Closes the last run, which no later main part ends.
    if (last > first) {
        if (!add(Sec_Main[static_cast<size_t>(first)] + "-SUM", first, last)) return false;
        ++nSum;
    }
    return true;
}

}  // namespace

void CDE_Sum_by_Group(const std::string& folder, const std::string& file, const std::string& listName,
                      const std::string& outFolder, int16_t Year1, int16_t Year2) {
    // Sec_List and N_Sec are reset each run; Sec_Main and Sec_Sub are overwritten for 1..N_Sec
    // later.
    for (auto& s : Sec_List) s.clear();
    N_Sec = 0;
    // The quote and separator are shared CSV settings, set before any file is split.
    Set_CSV_Quote("\"");
    Set_CSV_Separator(",");

    const std::string cdePath = AddBackslash(folder) + file;
    const std::string listPath = AddBackslash(folder) + listName;
    const std::string outPath = AddBackslash(outFolder) + RemoveExtension(file) + "_bySecMonSev.csv";
    // For 2010 to 2015 this gives 6 * 12 = 72 months.
    const int N_M = (Year2 - Year1 + 1) * 12;
    if (N_M > kMaxMonths) {
        Warn("The years " + std::to_string(Year1) + " to " + std::to_string(Year2) +
                 " span more than 41 years; the table has room for 500 months.",
             kByGroup);
        return;
    }
    if (OutputIsAnInput(outPath, {cdePath, listPath}, kByGroup)) return;
    if (!ReadSectionList(listPath)) return;

    TextInputFile cde;
    bool eof = false;
    // One int16 cell per section, month and severity slot, all starting at 0.
    Counts counts((kMaxSections + 1) * (kMaxMonths + 1) * 4, 0);
    if (!CountCollisions(cde, eof, cdePath, Year1, counts)) return;

    // Split after counting, since counting can append sections; "A-1-x" gives main "A" and sub
    // "1-x".
    for (int16_t i = 1; i <= N_Sec; ++i) {
        const std::string& t = Sec_List[static_cast<size_t>(i)];
        const size_t dash = t.find('-');
        Sec_Main[static_cast<size_t>(i)] = dash == std::string::npos ? t : t.substr(0, dash);
        Sec_Sub[static_cast<size_t>(i)] = dash == std::string::npos ? "" : t.substr(dash + 1);
    }

    // Build every line before anything is written, so a table that does not
    // fit its counters is never half written.
    std::string body;
    int32_t nNonSum = 0, nSum = 0;
    if (!TableBody(counts, N_M, body, nNonSum, nSum)) return;

    std::string head1 = "Section,Total,", head2 = ",,";
    for (int i = 1; i <= N_M; ++i) {
        // Each month label is followed by two empty cells so that it spans its three severity
        // columns; with Year1 2010, i = 13 gives "2011-01".
        head1 += Pad(Year1 + (i - 1) / 12, 4) + "-" + Pad(i - 12 * ((i - 1) / 12), 2) + ",,,";
        head2 += "Fatal,Injury,PDO,";
    }
    if (!Write_Table(outPath, head1 + CRLF + head2 + CRLF + body, kByGroup)) return;
    TheMainForm().ShowStatus(std::to_string(nNonSum) + " non-sum records written.", true);
    TheMainForm().ShowStatus(std::to_string(nSum) + " sum records written.", true);
    TheMainForm().ShowStatus(std::to_string(nNonSum + nSum) + " total data records written.", true);
    TheMainForm().ShowStatus(OutputFileLine(outPath), true);
}

// ---------------------------------------------------------------------------
// Sums by group and quarter

void cmdCDEsumByGroupAndQuarter_Click(MainForm& form) {
    // Clears the status box before the checks that may refill it.
    form.ShowStatus("", false);
    bool go = false;
    std::string out;
    if (form.GetCDEfilename() && form.Check_OutFolder(out)) {
        // go stays false when either helper returns false; differing folders need OK, and Cancel
        // ends with "Problems!".
        go = !DifferentFolders(form.cde_folder, out) ||
             ui::MsgBox("The output folder is not the same as the input folder.", ui::vbOKCancel + ui::vbExclamation,
                        "Warning") != ui::vbCancel;
    }
    if (!go) {
        form.ShowStatus("Problems!", true, CRLF);
        return;
    }
    ui::Hourglass wait;
    form.out_folder = out;
    CDE_Sum_by_Group_and_Quarter(form.cde_folder, form.cde_file, out);
}

void CDE_Sum_by_Group_and_Quarter(const std::string& folder, const std::string& file, const std::string& outFolder) {
    using cdebygroup::kMaxGroups;
    using cdebygroup::kMaxQuarters;
    Scan_Init();
    Set_CSV_Quote("\"");
    Set_CSV_Separator(",");
    const std::string cdePath = AddBackslash(folder) + file;
    const std::string outPath = AddBackslash(outFolder) + RemoveExtension(file) + "_byQuarter.csv";

    int firstYear = 0;
    // An empty answer ends the command; a reply that is not four digits, or a year outside 1987 to
    // the current year, asks again.
    for (;;) {
        const std::string answer =
            ui::InputBox("Enter the first year (4 digits) (data of prior years will be ignored):", "", "2010");
        if (answer.empty()) return;
        bool digits = answer.size() == 4;
        for (char c : answer) digits = digits && c >= '0' && c <= '9';
        if (!digits) continue;
        firstYear = std::stoi(answer);
        if (firstYear >= 1987 && firstYear <= CurrentYear()) break;
    }
    // Both this name and the heading are upper-cased, so the default "GroupID" matches a "GROUPID"
    // or "GroupId" column.
    const std::string groupName = text::ascii_upper_case(
        TrimSpaces(ui::InputBox("Enter the name of the input section ID field:", "", "GroupID")));
    if (groupName.empty()) return;
    if (OutputIsAnInput(outPath, {cdePath}, kByQuarter)) return;

    TextInputFile cde;
    std::string line;
    bool eof = false;
    if (!Open_Heading(cde, cdePath, kByQuarter, line, eof)) return;
    std::vector<std::string> fields(501);
    // Only the heading is upper-cased; data fields keep their case.
    const int16_t nHead = SplitStripped(text::ascii_upper_case(line), fields);
    int16_t cGroup = 0, cDiagram = 0, cDate = 0;
    if (!Heading_Column(fields, nHead, {groupName.c_str()}, groupName, cdePath, kByQuarter, cGroup) ||
        !Heading_Column(fields, nHead, {"DIAGRAM"}, "DIAGRAM", cdePath, kByQuarter, cDiagram) ||
        !Heading_Column(fields, nHead, {"CLSNDATE", "COLLISION DATE"}, "CLSNDATE", cdePath, kByQuarter, cDate))
        return;

    auto at = [](int g, int q, int c) { return (static_cast<size_t>(g) * (kMaxQuarters + 1) + q) * 4 + c; };
    std::vector<int16_t> counts((kMaxGroups + 1) * (kMaxQuarters + 1) * 4, 0);
    std::vector<int32_t> groups(kMaxGroups + 1);
    int16_t nGroups = 0;
    // Highest quarter index seen, which sets how many quarter columns the table has.
    int Q = 0;
    TheMainForm().ShowStatus("Reading input CDE file.", true);
    ui::Hourglass wait;
    const bool read = Each_Record(cde, cdePath, kByQuarter, eof, fields, [&](int16_t n, int32_t nRead) {
        const std::string rec = std::to_string(nRead);
        auto stop = [&](const std::string& why) {
            Warn(why + " at record " + rec + " of " + cdePath + "." + CRLF + "Nothing was written.", kByQuarter);
            return false;
        };
        // the field at fault and what it holds, on a line of their own
        auto invalid = [&](const std::string& why) {
            // Shows the field at fault and returns false, which stops the run like stop does.
            ui::MsgBox("Invalid or missing " + groupName + ", DIAGRAM or CLSNDATE at record " + rec + CRLF + why,
                       ui::vbOKOnly);
            return false;
        };
        const std::string date = Field(fields, n, cDate);
        int16_t year = 0;
        auto notADate = [&] { return "record " + rec + ", column CLSNDATE: '" + date + "' is not a date yyyy-mm-dd"; };
        if (!Whole_Number(date.substr(0, 4), year)) return invalid(notADate());
        // Rows before the first year are skipped before their group, diagram and month are
        // checked, so bad values in them never stop the run.
        if (year < firstYear) return true;
        int32_t group = 0;
        int16_t diagram = 0, month = 0;
        if (!Whole_Number(Field(fields, n, cGroup), group))
            return invalid(numfield::Named(nRead, groupName, Field(fields, n, cGroup)));
        if (!Whole_Number(Field(fields, n, cDiagram), diagram))
            return invalid(numfield::Named(nRead, "DIAGRAM", Field(fields, n, cDiagram)));
        // A date shorter than seven characters passes an empty text rather than reading past its
        // end.
        if (!Whole_Number(date.size() >= 7 ? date.substr(5, 2) : "", month)) return invalid(notADate());
        if (month < 1 || month > 12) return stop("The month of CLSNDATE " + date + " is not 01 to 12");

        int16_t g = 0;
        // Groups get indexes in the order they first appear, which is also the order of the
        // table's rows.
        if (!Find_L(group, groups, nGroups, g)) {
            if (nGroups >= kMaxGroups) return stop("More than 500 groups");
            groups[static_cast<size_t>(++nGroups)] = group;
            g = nGroups;
        }
        const int quarter = month <= 3 ? 1 : month <= 6 ? 2 : month <= 9 ? 3 : 4;
        // With first year 2010, "2012-08-01" is quarter 3 of 2012, so i = 2*4 + 3 = 11; a year
        // before the first year never reaches here.
        const int i = (year - firstYear) * 4 + quarter;
        if (i > kMaxQuarters)
            return stop("CLSNDATE " + date + " lies more than 25 years after the first year " +
                        std::to_string(firstYear));
        Q = std::max(Q, i);
        // Diagram 14 adds to class 2 (ORR), and diagrams 2 and 15 add to class 3 (HO+ORL); other
        // diagrams add to "All" only.
        const int cls = diagram == 14 ? 2 : (diagram == 2 || diagram == 15) ? 3 : 0;
        // Every counted record adds to class 1; a class of 0 is skipped.
        for (int c : {1, cls}) {
            if (c == 0) continue;
            int16_t& cell = counts[at(g, i, c)];
            if (cell >= kCounterMax) return stop("More than 32767 collisions in one cell");
            ++cell;
        }
        return true;
    });
    if (!read) return;

    static const char* const kClass[] = {"", "All", "ORR", "HO+ORL"};
    std::string text = "GroupID,Nclsns,";
    // Three headings per quarter, such as "2012Q3 All", "2012Q3 ORR" and "2012Q3 HO+ORL".
    for (int i = 1; i <= Q; ++i)
        for (int c = 1; c <= 3; ++c)
            text +=
                Pad(firstYear + (i - 1) / 4, 4) + "Q" + std::to_string(i - 4 * ((i - 1) / 4)) + " " + kClass[c] + ",";
    text += CRLF;
    for (int g = 1; g <= nGroups; ++g) {
        int32_t total = 0;
        std::string cells;
        for (int i = 1; i <= Q; ++i)
            for (int c = 1; c <= 3; ++c) {
                // The row total adds all three class cells alike, so a record in class 2 or 3 adds
                // two to it.
                total += counts[at(g, i, c)];
                cells += "," + std::to_string(counts[at(g, i, c)]);
            }
        // The total is summed in int32 and checked only after the whole row.
        if (total > kCounterMax) {
            Warn("Group " + std::to_string(groups[static_cast<size_t>(g)]) + " has a row total above 32767." + CRLF +
                     "Nothing was written.",
                 kByQuarter);
            return;
        }
        text += std::to_string(groups[static_cast<size_t>(g)]) + "," + std::to_string(total) + cells + CRLF;
    }

    if (!Write_Table(outPath, text, kByQuarter)) return;
    TheMainForm().ShowStatus(std::to_string(nGroups) + " section records written.", true);
    TheMainForm().ShowStatus(OutputFileLine(outPath), true);
}
