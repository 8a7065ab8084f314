/*
 * Processes an SSA CSV export in two ways. SSA_Reformat writes selected columns of each record
 * with the highway looked up from its segment. SSA_CombineLocations merges consecutive records
 * that share a GroupID into one line of sums, rates and ratios. Both open their files through
 * OpenBoth, pass the lines above the "GroupID," heading through ToHeading, then read records up to
 * a "====" rule, skipping blank lines. A bad record ends the run after a box, and the output is
 * discarded.
 */
#include "collisions/SSA.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/MainForm.h"
#include "collisions/CDEtoExcel.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/HMZ_util_noDB.h"
#include "common/LocalTime.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "common/text_util.h"
#include "common/winlib.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;

// Without blanks, tabs and carriage returns at either end.
std::string TrimmedCR(const std::string& s) {
    // Only blanks, tabs and carriage returns are trimmed; other whitespace stays.
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// A line split into fields 1..n; fields past n read as empty.
struct Fields {
    std::vector<std::string> arr;
    int16_t n = 0;
    // Holds most plus one entries so that index most can be used; index 0 is unused.
    explicit Fields(int16_t most) : arr(static_cast<size_t>(most) + 1) {}
    void Split(const std::string& line) { CSV_Split(line, arr, n); }
    std::string operator()(int i) const { return i <= n ? arr[static_cast<size_t>(i)] : std::string(); }
    // Quotes are removed before trimming, so blanks inside the quotes are trimmed as well.
    std::string Bare(int i) const { return TrimmedCR(StripQuotes((*this)(i))); }
};

// Opens both files with the shared checks; false after saying why.
bool OpenBoth(const std::string& inFile, const std::string& outFile, TextInputFile& in, TextOutputFile& out,
              const char* title) {
    // Scanner and CSV settings are reset so that a run does not depend on what an earlier command
    // left.
    Scan_Init();
    Set_CSV_Quote("\"");
    Set_CSV_Separator(",");
    if (!FileExists(inFile)) {
        ui::MsgBox("File " + inFile + CRLF + NotFoundWords(inFile, false), ui::vbExclamation);
        return false;
    }
    // Checked before either file is opened, so the input is never truncated.
    if (SameFile(inFile, outFile)) {
        ui::MsgBox("The output file " + outFile + CRLF + "is the input file itself. Nothing was written.",
                   ui::vbExclamation, title);
        return false;
    }
    auto open_error = [](const std::string& name, int err) {
        const tessawin::ErrorInfo e = tessawin::ErrorFromErrno(err);
        ui::MsgBox("Error " + std::to_string(e.number) + " trying to open file " + name + CRLF + e.description,
                   ui::vbExclamation);
    };
    if (!in.Open(inFile)) {
        open_error(inFile, in.error());
        return false;
    }
    if (!out.Open(outFile)) {
        open_error(outFile, out.error());
        return false;
    }
    return true;
}

// Finishes the output; false (after saying so) when it could not be written.
bool CloseOut(TextOutputFile& out, const char* title) {
    if (out.Close()) return true;
    ui::MsgBox(FileOpenErrorMsg("output", out.path(), out.error()), ui::vbExclamation, title);
    return false;
}

// Reads on to the heading record ("GroupID,..."), each line before it handed
// to before; false, the output discarded, after a box when there is none.
template <class F>
bool ToHeading(TextInputFile& in, TextOutputFile& out, bool& eof, const std::string& inFile, const char* title,
               F&& before) {
    std::string line;
    while (!eof) {
        Read_Line(in, line, eof);
        // A line shorter than 8 characters compares only its own length and does not match. The
        // heading line itself is not passed to before.
        if (line.compare(0, 8, "GroupID,") == 0) return true;
        before(line);
    }
    // Drops what was written so far, so no partial output remains.
    out.Discard();
    ui::MsgBox("No SSA headings record found in file " + inFile, ui::vbExclamation, title);
    return false;
}

// Shared start of the two buttons: the checks and the output name; "" when
// the command stops.
std::string CheckedOutput(MainForm& form, const std::string& suffix) {
    form.ShowStatus("", false);
    if (!form.GetFileName(form.SSA_Folder, form.SSA_File, form.ssa_folder, form.ssa_file, form.ssa_fullname))
        return "";
    std::string out;
    if (!SameFolderOrConfirmed(form, form.ssa_folder, out)) return "";
    // The output uses the SSA file's base name plus the suffix, in the chosen folder.
    return AddBackslash(out) + RemoveExtension(form.ssa_file) + suffix;
}

// A record's field that must be a number: false after naming the record and
// field.
bool NumberField(const Fields& f, int field, int64_t record, bool whole, bool emptyIsZero, double& value,
                 const char* title) {
    // whole also requires a magnitude below 9e15, so the later cast to int64 is exact. emptyIsZero
    // lets an empty field count as 0. The message names the data record number, counted without
    // blank lines.
    const std::string text = f.Bare(field);
    if (text.empty() && emptyIsZero) {
        value = 0;
        return true;
    }
    double v = 0;
    if (numfield::Read(text, v) && std::isfinite(v) && (!whole || (std::fabs(v) < 9.0e15 && v == std::nearbyint(v)))) {
        value = v;
        return true;
    }
    ui::MsgBox("Error in SSA data record " + std::to_string(record) + ": field " + std::to_string(field) + " (\"" +
                   f(field) + "\") is not " + (whole ? "a whole number." : "a number.") + numfield::Hint(text) + CRLF +
                   "Nothing was written.",
               ui::vbExclamation, title);
    return false;
}

}  // namespace

std::string SSA_HighwayOfSeg(const std::string& segment) {
    // The segment is padded by Pad_Code4 before the lookup.
    return SAV_Highway(Pad_Code4(segment));
}

void cmdReformat_Orvel_Click(MainForm& form) {
    const std::string out = CheckedOutput(form, "_Orvel.csv");
    if (out.empty()) return;
    ui::Hourglass wait;
    SSA_Reformat(form.ssa_fullname, out);
}

void cmdCombineLocations_Click(MainForm& form) {
    const std::string out = CheckedOutput(form, "_COMBINED.csv");
    if (out.empty()) return;
    ui::Hourglass wait;
    SSA_CombineLocations(form.ssa_fullname, out);
}

void cmdSSA_Help1_Click(MainForm&) {
    const std::string help = AppFolder + "Process_for_creating_Combined_CPL_Stats.pdf";
    // The help file is opened only when Help_File_Found finds it in the application folder.
    if (Help_File_Found(help)) win_Openfile(help);
}

void SSA_Reformat(const std::string& inFile, const std::string& outFile) {
    constexpr const char* kTitle = "SSA_Reformat";
    TextInputFile in;
    TextOutputFile out;
    if (!OpenBoth(inFile, outFile, in, out, kTitle)) return;
    int64_t written = 0;  // data records; the lines above the heading and the heading are none
    bool eof = false;
    const bool heading = ToHeading(in, out, eof, inFile, kTitle, [&](const std::string& line) {
        // The final line read together with the end of file is not copied when it is empty.
        if (eof && line.empty()) return;
        // A blank line above the heading gets a note with the current time written before it; the
        // blank line itself is still copied.
        if (IsBlankLine(line))
            out.Write("\"Column selection, re-ordering and Highway lookup done by Tessawin \"" + Local_Now_Text() +
                      CRLF);
        out.Write(line + CRLF);
    });
    if (!heading) return;
    std::string line;
    // The input's heading record is not copied; this fixed heading is written in its place.
    out.Write(std::string("SecID,Year,Highway,Seg1,Km1,Km2,Length,ADT,Volume,#Clsn,Fat#Clsn,Fat#Fat,Inj#Clsn,"
                          "PDO#Clsn,#Veh,Rate,RW Rate,SW Rate,ASR,PSM,Class,Terrain") +
              CRLF);
    TheMainForm().ShowStatus("Reformatting...", true);
    Fields f(50);
    while (!eof) {
        Read_Line(in, line, eof);
        if (line.compare(0, 8, "========") == 0) break;
        if (IsBlankLine(line)) continue;  // not a record
        f.Split(line);
        const std::string cls = f(16);
        // Record ID, the first four characters of field 13, and the highway of field 7's segment.
        std::string t = f(1) + "," + f(13).substr(0, 4) + "," + SSA_HighwayOfSeg(f.Bare(7));
        if (SAV_Lookup_Failed()) return;  // the database's box said why; nothing is written
        // Fields are copied in this order.
        for (int i : {7, 6, 8, 12, 18, 20, 25, 27, 28, 30, 32, 26, 21, 22, 23, 24}) t += "," + f(i);
        // Field 16 supplies three values: its first character, up to four characters after it, and
        // its last character. For example, "ABCDEF" gives "A", "BCDE" and "F".
        t += "," + cls.substr(0, 1) + "," + (cls.size() > 1 ? cls.substr(1, 4) : "") + "," +
             (cls.empty() ? "" : cls.substr(cls.size() - 1));
        out.Write(t + CRLF);
        ++written;
    }
    in.Close();
    if (!CloseOut(out, kTitle)) return;
    TheMainForm().ShowStatus("Complete. " + std::to_string(written) + " records written to " + outFile, true);
}

namespace {

constexpr const char* kCombineTitle = "SSA_CombineLocations";

// The group of records being combined.
struct SsaGroup {
    // True once the group has taken its first record.
    bool open = false;
    std::string id, cls;
    // Output columns 1 to 39. Some are copied from the first record by StartGroup, and the rest
    // are filled by CombinedLine.
    std::string col[40];  // 1..39
    // keys holds the padded segments used to detect duplicates; segs, kms and hwys hold the raw
    // values in the order first seen.
    std::vector<std::string> segs, kms, hwys, keys;
    // In the order of kCountHeadings.
    int64_t counts[8] = {};  // fields 25..32
    int64_t adt = 0, volume = 0;
    // Sum of RW rate times volume, so dividing by total volume gives a volume-weighted rate.
    double rwSum = 0;
    // Averages from the first record, used for the critical rates; hasAve is false when the field
    // was empty.
    double ave[3] = {};  // fields 36, 38, 40
    bool hasAve[3] = {};
    // Set when any record's field 16 differs from the first record's.
    bool classWarning = false;
};

// Takes the group's own columns from its first record; false after a box.
bool StartGroup(SsaGroup& g, const Fields& f, int64_t records) {
    // Columns 1 to 4, 8, 15, 16, 37 and 39 come from fields 1 to 4, 45, 42, 36, 38 and 40 of the
    // group's first record. An average that is present must be a number.
    g.open = true;
    g.id = f(1);
    for (int i : {1, 2, 3, 4}) g.col[i] = f(i);
    g.col[8] = f(45);
    g.col[15] = f(42);
    g.col[16] = f(36);
    g.col[37] = f(38);
    g.col[39] = f(40);
    g.cls = f(16);
    const int aveField[3] = {36, 38, 40};
    for (int k = 0; k < 3; ++k) {
        g.hasAve[k] = !f.Bare(aveField[k]).empty();
        if (g.hasAve[k] && !NumberField(f, aveField[k], records, false, false, g.ave[k], kCombineTitle)) return false;
    }
    return true;
}

// Adds a record to its group; false after a box.
bool AddToGroup(SsaGroup& g, const Fields& f, int64_t records) {
    auto too_large = [&](int field, const char* heading) {
        ui::MsgBox("Error in SSA data record " + std::to_string(records) + ": the sum of field " +
                       std::to_string(field) + " (" + heading + ") of group " + g.id + " is too large." + CRLF +
                       "Nothing was written.",
                   ui::vbExclamation, kCombineTitle);
        return false;
    };
    // Adds a record's value to its group's sum; false after naming the
    // group when the sum does not fit.
    auto add = [&](int64_t& sum, double v, int field, const char* heading) {
        int64_t next = 0;
        // v is a whole number below 9e15, so the cast is exact; the builtin reports a 64-bit
        // overflow instead of wrapping.
        if (__builtin_add_overflow(sum, static_cast<int64_t>(v), &next)) return too_large(field, heading);
        sum = next;
        return true;
    };
    static const char* const kCountHeadings[8] = {"#Clsn",     "#Veh",      "Fat #Clsn", "Fat #Fat",
                                                  "Fat #Inj",  "Inj #Clsn", "Inj #Inj",  "PDO #Clsn"};

    // segments compared whole: "123" is not "0123"
    const std::string key = Pad_Code4(f.Bare(5));
    bool known = false;
    // Each segment joins the lists once, in the order first seen.
    for (const std::string& k : g.keys) known = known || k == key;
    if (!known) {
        g.keys.push_back(key);
        g.segs.push_back(f(5));
        g.kms.push_back(f(6));
        g.hwys.push_back(SSA_HighwayOfSeg(f.Bare(5)));
        if (SAV_Lookup_Failed()) return false;  // the database's box said why
    }
    if (f(16) != g.cls) g.classWarning = true;
    double v = 0;
    // Each count must be a whole number, and its sum must stay within 64 bits.
    for (int i = 0; i < 8; ++i)
        if (!NumberField(f, 25 + i, records, true, false, v, kCombineTitle) ||
            !add(g.counts[i], v, 25 + i, kCountHeadings[i]))
            return false;
    if (!NumberField(f, 18, records, true, false, v, kCombineTitle) || !add(g.adt, v, 18, "ADT")) return false;
    double volume = 0, rw = 0;
    // An empty volume or RW rate counts as 0 and adds nothing to rwSum.
    if (!NumberField(f, 20, records, true, true, volume, kCombineTitle) ||
        !NumberField(f, 22, records, false, true, rw, kCombineTitle) || !add(g.volume, volume, 20, "Volume (5 yrs)"))
        return false;
    // Example: a rate of 2.0 on 1,000,000 vehicles and 4.0 on 3,000,000 give 14,000,000; divided
    // by 4,000,000 that is 3.5.
    g.rwSum += rw * volume;
    // An overflow of the double sum shows up as infinity.
    if (!std::isfinite(g.rwSum)) return too_large(22, "RW Rate");
    return true;
}

// The group's line: its joined locations, sums, rates and ratios.
std::string CombinedLine(SsaGroup& g) {
    // first is put in front of the joined list, so hwys gets a leading blank and segments "12" and
    // "15" become "12/15".
    auto join = [](const std::vector<std::string>& v, const std::string& first) {
        std::string s = first;
        for (size_t i = 0; i < v.size(); ++i) s += (i ? "/" : "") + v[i];
        return s;
    };
    g.col[5] = join(g.hwys, " ");
    g.col[6] = join(g.segs, "");
    g.col[7] = join(g.kms, "");
    g.col[18] = g.cls;
    for (int i = 0; i < 8; ++i) g.col[21 + i] = std::to_string(g.counts[i]);
    g.col[19] = std::to_string(g.adt);
    g.col[20] = std::to_string(g.volume);
    // All collisions, and fatal, injury and PDO collisions, from counts 0, 2, 5 and 7.
    const double N = static_cast<double>(g.counts[0]);
    const double F = static_cast<double>(g.counts[2]);
    const double I = static_cast<double>(g.counts[5]);
    const double P = static_cast<double>(g.counts[7]);
    // Fatal collisions weigh 100, injury 10 and PDO 1. Example: F=1, I=4 and P=15 give 155, and
    // the CSR is 155/20 = 7.75.
    const double weighted = 100 * F + 10 * I + P;
    const double csr = F + I + P >= 1 ? weighted / (F + I + P) : 0;
    double rate[3] = {}, crit[3] = {}, ratio[3] = {};
    // With zero volume, every rate, critical rate and ratio stays 0.
    if (g.volume != 0) {
        const double V = static_cast<double>(g.volume);
        const double M = V / 1000000.0;
        rate[0] = 1000000.0 * N / V;
        rate[1] = g.rwSum / V;
        rate[2] = 1000000.0 * weighted / V;
        for (int k = 0; k < 3; ++k) {
            if (!g.hasAve[k]) continue;
            const double A = g.ave[k];
            // M is volume in millions. Example: A=1.0 and M=4 give 1 + 3.09 × 0.5 + 0.125 = 2.67.
            crit[k] = A + 3.09 * std::sqrt(A / M) + 0.5 / M;
            ratio[k] = crit[k] != 0 ? rate[k] / crit[k] : 0;
        }
    }
    // Rates go to columns 35, 36 and 38; columns 37 and 39 keep the first record's averages.
    g.col[17] = decimal::Format(csr, "##0.00");
    for (int k = 0; k < 3; ++k) {
        g.col[29 + k] = decimal::Format(ratio[k], "##0.000");
        g.col[32 + k] = decimal::Format(crit[k], "##0.00");
    }
    g.col[35] = decimal::Format(rate[0], "##0.00");
    g.col[36] = decimal::Format(rate[1], "##0.00");
    g.col[38] = decimal::Format(rate[2], "##0.00");
    std::string t = g.col[1];
    // The 39 columns are joined in the order of kHeadings.
    for (int i = 2; i <= 39; ++i) t += "," + g.col[i];
    return t;
}

}  // namespace

void SSA_CombineLocations(const std::string& inFile, const std::string& outFile) {
    constexpr const char* kTitle = kCombineTitle;
    TextInputFile in;
    TextOutputFile out;
    if (!OpenBoth(inFile, outFile, in, out, kTitle)) return;
    out.Write("Location data combined by GroupID from SSA file: " + inFile + CRLF);
    out.Write("by Tessawin Version " + VersionText() + " routine SSA_CombineLocations at " + Local_Now_Text() + CRLF);
    static const char* const kHeadings[39] = {
        "Group ID", "Reg", "Dist", "Area", "Hwy", "Seg", "Km", "Description", "Composite Index ",
        "Composite Index Rank", "SWAR Ratio", "SWAR Ratio Rank", "Node", "Loc Type", "Lmk Type", "AveRate", "CSR",
        "Class", "ADT", "Volume (5 yrs)", "#Clsn", "#Veh", "Fat #Clsn", "Fat #Fat", "Fat #Inj", "Inj #Clsn",
        "Inj #Inj", "PDO #Clsn", "Rate Ratio", "RW Rate Ratio", "SW Rate Ratio", "Crit Rate Calc", "RW Crit Rate",
        "SW Crit Rate", "Rate", "RW Rate", "RW Ave Rate", "SW Rate", "SW Ave Rate"};
    std::string head = kHeadings[0];
    for (int i = 1; i < 39; ++i) head += std::string(",") + kHeadings[i];
    out.Write(head + CRLF);

    bool eof = false;
    if (!ToHeading(in, out, eof, inFile, kTitle, [](const std::string&) {})) return;
    std::string line;

    SsaGroup g;
    int64_t records = 0, groups = 0;
    // Writes the open group, counts it, warns about mixed classes, then resets. Groups are runs of
    // consecutive records, so a GroupID that appears again later starts a second line.
    auto complete = [&] {
        if (!g.open) return;
        out.Write(CombinedLine(g) + CRLF);
        ++groups;
        if (g.classWarning) TheMainForm().ShowStatus("** Inconsistent HwyClass in group " + g.id, true);
        g = SsaGroup();
    };

    Fields f(45);
    while (!eof) {
        Read_Line(in, line, eof);
        if (line.compare(0, 4, "====") == 0) break;
        if (IsBlankLine(line)) continue;  // not a record
        ++records;
        f.Split(line);
        // A change of GroupID writes the finished group before the record starts a new one.
        if (g.open && f(1) != g.id) complete();
        // A record first starts the group when none is open, then is added to it; either failure
        // discards the output.
        if ((!g.open && !StartGroup(g, f, records)) || !AddToGroup(g, f, records)) {
            out.Discard();
            return;
        }
    }
    // Writes the last group, which no GroupID change has closed.
    complete();
    in.Close();
    if (!CloseOut(out, kTitle)) return;
    // The count given as records here is the number of groups written.
    TheMainForm().ShowStatus("Complete. " + std::to_string(groups) + " records written to " + outFile, true);
    TheMainForm().ShowStatus(std::to_string(records) + " SSA data records read.", true);
    TheMainForm().ShowStatus(std::to_string(groups) + " combined group data records written.", true);
    TheMainForm().ShowStatus(OutputFileLine(outFile), true);
}
