/*
 * Copies a comma-separated collision extract to a new file, adding to each record the chosen
 * fields of the section its location falls in. cmdAddSDFfields_Click checks the window's paths,
 * field list and version, then SDF_Fields_to_CDE runs LoadSections, which fills the global section
 * and highway tables. CopyWithSectionFields then writes the heading through CopyHeading and the
 * records through CopyRecords. Every step returns "" or a message. On any message the output is
 * discarded and the message shown; otherwise the counts are reported. SectionFinder reads the
 * global sections when it is built, so it is constructed inside CopyRecords, after LoadSections
 * has filled them.
 */
#include "sdf/SDF_Fields_to_CDE.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <queue>
#include <unordered_map>
#include <vector>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DecimalFormat.h"
#include "common/HMZ_util_noDB.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "common/TypedPath.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hwy_Seg_Table_mod.h"
#include "platform/ui/ui.h"
#include "sdf/SDF_Busy.h"
#include "sdf/SDF_Utils.h"

namespace {

using tessawin::CRLF;
constexpr const char* kTitle = "SDF_Fields_to_CDE";
constexpr int16_t kMaxHeadings = 200;

// The sections that hold each position: the first in file order with
// Pos1 <= position <= Pos2, found by binary search over the positions where
// the answer can change.
class SectionFinder {
public:
    // Sweeps the break positions in order, keeping the sections open at each. Example: section 1
    // covers 10..20 and section 2 covers 15..30, giving breaks 10, 15, 21 and 31. The answers are
    // 1 at 10 and at 15, then 2 at 21 once section 1 has ended, and 0 at 31.
    SectionFinder() {
        const int32_t n = SDF_Count();
        std::vector<int32_t> by_start(static_cast<std::size_t>(n));
        for (int32_t i = 1; i <= n; ++i) {
            by_start[static_cast<std::size_t>(i - 1)] = i;
            // Pos2 + 1 is the first position a section no longer covers. The set of covering
            // sections changes only at these values, so one stored answer per break holds up to
            // the next break.
            breaks_.push_back(Sec(i).Pos1);
            breaks_.push_back(Sec(i).Pos2 + 1);
        }
        std::sort(breaks_.begin(), breaks_.end());
        breaks_.erase(std::unique(breaks_.begin(), breaks_.end()), breaks_.end());
        std::stable_sort(by_start.begin(), by_start.end(),
                         [](int32_t a, int32_t b) { return Sec(a).Pos1 < Sec(b).Pos1; });
        // smallest section number on top
        std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> open;
        std::size_t next = 0;
        first_.reserve(breaks_.size());
        for (const int32_t at : breaks_) {
            while (next < by_start.size() && Sec(by_start[next]).Pos1 <= at) open.push(by_start[next++]);
            while (!open.empty() && Sec(open.top()).Pos2 < at) open.pop();
            first_.push_back(open.empty() ? 0 : open.top());
        }
        for (int32_t i = 1; i <= n; ++i) {
            const SDF_Section& s = Sec(i);
            for (int16_t a = 1; a <= s.NodeCount; ++a) {
                const std::string& node = s.Nodes[static_cast<std::size_t>(a)];
                // Sections are visited in ascending number and later ones overwrite, so a node
                // maps to the last section in file order that lists it. Node slots are read from 1
                // and empty entries are skipped.
                if (!node.empty()) last_at_node_[node] = i;
            }
        }
    }
    // 0 when none.
    int32_t At(int64_t pos) const {
        // The break before the first one greater than pos is the last break at or below pos.
        // Positions before every break give 0, and from the last break on the stored answer is 0
        // because every section has ended.
        const auto it = std::upper_bound(breaks_.begin(), breaks_.end(), pos);
        if (it == breaks_.begin()) return 0;
        return first_[static_cast<std::size_t>(it - breaks_.begin() - 1)];
    }
    int32_t AtNode(const std::string& node) const {
        if (node.empty()) return 0;
        const auto it = last_at_node_.find(node);
        return it == last_at_node_.end() ? 0 : it->second;
    }

private:
    // SDF_Sections is indexed directly by section number, starting at 1.
    static const SDF_Section& Sec(int32_t i) { return SDF_Sections[static_cast<std::size_t>(i)]; }
    std::vector<int64_t> breaks_;
    std::vector<int32_t> first_;
    std::unordered_map<std::string, int32_t> last_at_node_;
};

// The collision's hectometre: km x 10 nudged up by 0.0001, rounded halves
// to even, all in single precision as the km is.
bool CollisionHm(const std::string& text, int64_t& hm) {
    double v = 0;
    if (!numfield::Read(text, v)) return false;
    const float km = static_cast<float>(v);
    const float x = km * 10.0f + 0.0001f;
    if (!std::isfinite(x) || std::fabs(x) > 1e9f) return false;
    hm = static_cast<int64_t>(std::nearbyint(x));
    return true;
}

}  // namespace

namespace {

// Column numbers in the heading, counted from 1; 0 while not found.
struct CdeColumns {
    int16_t seg = 0, km = 0, node = 0;
};

struct CdeCounts {
    // k starts at 1 for the heading line, so k is the line number of the last record read and k -
    // 1 is the number of records. locn_nowhere counts each change of location that matched no
    // section; clsn_nowhere counts every record that matched none.
    int32_t k = 1, written = 0, locn_nowhere = 0, clsn_nowhere = 0;
};

// Reads the section file with the asked fields, and the version's highways;
// false when the run stops there.
bool LoadSections(const std::string& version, const std::string& sdfFile, const std::string& fieldList) {
    Scan_Init();
    const int16_t nfields = CSV_FieldCount(fieldList);
    std::vector<std::string> names;
    if (nfields > 0) {
        std::vector<std::string> parts(static_cast<std::size_t>(nfields) + 1);
        int16_t m = 0;
        CSV_Split(fieldList, parts, m);
        // Parts are filled from slot 1. The resize pads with empty names, or cuts the list, when
        // the split count differs from nfields.
        names.assign(parts.begin() + 1, parts.begin() + 1 + m);
        names.resize(static_cast<std::size_t>(nfields));
    }
    SDF_Set_AuxFields(names);
    SDF_Set_HMZversion(version);
    SDF_Set_File(sdfFile);

    int16_t st = 0;
    SDF_Read(st);
    if (st != 0) return false;
    Load_Hwy_Seg_Table(version);
    if (Hwy_Seg_Count == 0) return false;
    SDF_Set_hms_and_nodes(st);
    if (st != 0) return false;
    int32_t overlaps = 0;
    SDF_Find_Overlaps(overlaps);
    if (overlaps < 0) return false;  // cancelled
    // A positive count asks the user; any answer but No goes on with the overlaps in place.
    return overlaps == 0 ||
           ui::MsgBox(std::to_string(overlaps) + " overlaps found in file " + sdfFile + CRLF +
                          "Do you want to continue?",
                      ui::vbYesNo + ui::vbExclamation, kTitle) != ui::vbNo;
}

// Finds the location columns in the extract's heading and writes it with the
// sections' field names after it; "" or what is wrong.
std::string CopyHeading(const std::string& line, const std::string& cdeIn, TextOutputFile& out,
                        const std::vector<std::string>& fields, int16_t heads, CdeColumns& cols) {
    auto find_col = [&](const char* a, const char* b) -> int16_t {
        // The first name is tried against every column before the second, so a "SEGNUM" column
        // wins over an earlier "Segment Number". Names are compared exactly, after quotes are
        // stripped.
        for (const char* name : {a, b})
            for (int16_t i = 1; i <= heads; ++i)
                if (StripQuotes(fields[static_cast<std::size_t>(i)]) == name) return i;
        return 0;
    };
    cols.seg = find_col("SEGNUM", "Segment Number");
    cols.km = find_col("KMMARK", "Km Mark");
    cols.node = find_col("NODE", "Node");
    if (cols.seg == 0) return "No 'SEGNUM' or 'Segment Number' field found in the heading record of " + cdeIn;
    if (cols.km == 0) return "No 'KMMARK' or 'Km Mark' field found in the heading record of " + cdeIn;
    if (cols.node == 0) return "No Node field found in the heading record of " + cdeIn;
    std::string extra_heading;
    // Names go out in aux-field order, the same order CopyRecords appends the values in.
    for (int16_t a = 1; a <= SDF_AuxFields.AuxCount; ++a)
        extra_heading += "," + SDF_AuxFields.Names[static_cast<std::size_t>(a)];
    out.Write(line + extra_heading + CRLF);
    return "";
}

// Copies the records, each with the fields of the section it lies in; "" or
// what is wrong.
std::string CopyRecords(TextInputFile& in, const std::string& cdeIn, TextOutputFile& out, const std::string& version,
                        std::vector<std::string>& fields, int16_t heads, const CdeColumns& cols, CdeCounts& count) {
    const int16_t aux = SDF_AuxFields.AuxCount;
    const SectionFinder finder;
    // One comma per added field keeps unmatched records at the same column count as matched ones.
    const std::string no_section(static_cast<std::size_t>(aux), ',');
    std::string line, prev_seg;
    bool eof = false;
    int64_t prev_hm = 0;
    bool have_prev = false;
    int32_t idx = 0, section = 0;
    // blank lines only end the file; one with records after it is a short record
    int32_t blank_at = 0;
    // the window repaints every 1000 records; no other command can start meanwhile
    const sdf::OtherCommandsRefused guard;
    int32_t& k = count.k;
    // the counts share a line of their own until a note comes between
    bool counting_line = false;
    while (!eof) {
        // The unclosed quote is reported against k + 1, the number the record being read would
        // get.
        if (!Read_Record(in, line, eof)) return Unclosed_Quote_Msg(in, cdeIn, k + 1);
        if (TrimSpaces(line).empty()) {
            // Only the first blank line's number is kept. Blank lines at the end are ignored; any
            // record after one is an error citing that number.
            if (blank_at == 0) blank_at = k + 1;
            continue;
        }
        if (blank_at > 0)
            return "CDE file has " + std::to_string(heads) + " header fields but 0 fields on record " +
                   std::to_string(blank_at);
        ++k;
        // Example: record 1000 shows "Lines read: 1000" and record 2000 appends ",2000" to it.
        if (k % 1000 == 0) {
            if (counting_line)
                TheMainForm().ShowStatus("," + std::to_string(k), true, "");
            else
                TheMainForm().ShowStatus("Lines read: " + std::to_string(k), true);
            counting_line = true;
            ui::DoEvents();
        }
        int16_t n = 0;
        CSV_Split(line, fields, n, true);
        if (n != heads)
            return "CDE file has " + std::to_string(heads) + " header fields but " + std::to_string(n) +
                   " fields on record " + std::to_string(k);
        for (int16_t i = 1; i <= n; ++i) {
            std::string& f = fields[static_cast<std::size_t>(i)];
            // The stripped copies serve only the lookups; the record written out is the raw line.
            f = StripQuotes(f);
        }
        const std::string seg = Pad_Code4(fields[static_cast<std::size_t>(cols.seg)]);
        const std::string& km_text = fields[static_cast<std::size_t>(cols.km)];
        int64_t hm = 0;
        if (!CollisionHm(km_text, hm))
            return "Invalid km '" + km_text + "' on CDE record " + std::to_string(k) + numfield::Hint(km_text);
        // A record at the same segment and hectometre as the one before reuses its section, so
        // runs of collisions at one place are looked up once.
        if (!have_prev || seg != prev_seg || hm != prev_hm) {
            if (!have_prev || seg != prev_seg) {
                idx = HwySet_Index(seg);
                if (idx == 0) return "CDE Segment " + seg + " not found for HMZ version " + version;
            }
            // Example: highway index 3 and km 12.25 give 3 * 10000 + 123 = 30123. Sections' Pos1
            // and Pos2 are compared on this same scale.
            section = finder.At(static_cast<int64_t>(idx) * 10000 + hm);
            // When no section covers the position, the record's node decides, through the last
            // section listing it.
            if (section == 0) section = finder.AtNode(Pad_Code8(fields[static_cast<std::size_t>(cols.node)]));
            if (section == 0) {
                ++count.locn_nowhere;
                ++count.clsn_nowhere;
                TheMainForm().ShowStatus(
                    "CDE record " + std::to_string(k) + " locn " + seg + " " + km_text + " not in any section.", true);
                // The note takes the status line, so the next progress count starts a fresh "Lines
                // read:" line.
                counting_line = false;
            }
            prev_seg = seg;
            prev_hm = hm;
            have_prev = true;
        } else if (section == 0) {
            // A repeat of an unmatched location counts as another collision but not as another
            // location.
            ++count.clsn_nowhere;
        }
        if (section == 0) {
            out.Write(line + no_section + CRLF);
        } else {
            std::string rec = line;
            const SDF_Section& s = SDF_Sections[static_cast<std::size_t>(section)];
            for (int16_t a = 1; a <= aux; ++a) rec += "," + s.AuxValues[static_cast<std::size_t>(a)];
            out.Write(rec + CRLF);
        }
        // Every record is written, matched or not, so on success written equals k - 1.
        ++count.written;
    }
    return "";
}

// The extract copied with the sections' fields added; "" or what is wrong.
std::string CopyWithSectionFields(const std::string& version, const std::string& cdeIn, const std::string& cdeOut,
                                  TextInputFile& in, TextOutputFile& out, CdeCounts& count) {
    if (!in.Open(cdeIn)) return FileOpenErrorMsg("input", cdeIn, in.error());
    if (!out.Open(cdeOut)) return FileOpenErrorMsg("output", cdeOut, out.error());
    std::string line;
    bool eof = false;
    if (!Read_Record(in, line, eof)) return Unclosed_Quote_Msg(in, cdeIn, 1);
    if (eof) return "File " + cdeIn + CRLF + "is empty.";
    // Fields are numbered from 1, with slot 0 unused. CopyRecords reuses this vector for every
    // record.
    std::vector<std::string> fields(kMaxHeadings + 1);
    int16_t heads = 0;
    CSV_Split(line, fields, heads);
    CdeColumns cols;
    std::string msg = CopyHeading(line, cdeIn, out, fields, heads, cols);
    if (msg.empty()) msg = CopyRecords(in, cdeIn, out, version, fields, heads, cols, count);
    // On failure both files are left open; the caller closes the input and discards the output.
    if (!msg.empty()) return msg;
    in.Close();
    // A failed close of the output is reported as a write error.
    if (!out.Close()) return "Error writing file " + cdeOut;
    return "";
}

}  // namespace

void SDF_Fields_to_CDE(const std::string& version, const std::string& cdeIn, const std::string& sdfFile,
                       const std::string& cdeOut, const std::string& fieldList) {
    // LoadSections stops here on failure; nothing more is shown at this level.
    if (!LoadSections(version, sdfFile, fieldList)) return;
    TheMainForm().ShowStatus("Processing CDE file", true);
    TheMainForm().ShowStatus("Header", true);

    TextInputFile in;
    TextOutputFile out;
    CdeCounts count;
    const std::string msg = CopyWithSectionFields(version, cdeIn, cdeOut, in, out, count);
    // The input is closed on both paths; on success it was already closed.
    in.Close();
    if (!msg.empty()) {
        // an extract cut short would pass for the whole one
        out.Discard();
        TheMainForm().ShowStatus(msg, true);
        ui::MsgBox(msg, ui::vbExclamation, kTitle);
        return;
    }
    const std::string summary =
        std::string("Processing complete.") + CRLF + CRLF + std::to_string(SDF_Count()) +
        " sections read from section file " + sdfFile + CRLF + std::to_string(count.k - 1) +
        " CDE collision records read from " + cdeIn + CRLF + std::to_string(count.written) +
        " CDE collision records written to " + cdeOut + CRLF + std::to_string(count.locn_nowhere) +
        " CDE collision locations were not in any section." + CRLF + std::to_string(count.clsn_nowhere) +
        " CDE collisions were not in any section.";
    TheMainForm().ShowStatus(summary, true);
    TheMainForm().ShowStatus(OutputFileLine(cdeOut), true);
    ui::MsgBox(summary, ui::vbInformation, kTitle);
}

namespace sdf {

void cmdAddSDFfields_Click(MainForm& form) {
    form.ShowStatus("", false);
    if (!form.GetCDEfilename()) return;
    const std::string name = Typed_Path(form.CDE_SDF_file.Text());
    std::string sdf_full;
    // A path with a folder is used as typed, after the full-name and existence checks. A bare name
    // is joined to the CDE folder by GetFileName.
    if (!FolderPart(name).empty()) {
        if (!Full_Name_Or_Refuse(name, form.CDE_SDF_file, "file")) return;
        if (!FileExists(name)) {
            ui::MsgBox("File: " + name + CRLF + NotFoundWords(name), ui::vbExclamation);
            form.CDE_SDF_file.SetFocus();
            return;
        }
        sdf_full = name;
    } else {
        std::string folder, file;
        if (!form.GetFileName(form.CDE_folder, form.CDE_SDF_file, folder, file, sdf_full)) return;
    }
    const std::string fields = TrimSpaces(form.CDE_SDF_fields.Text());
    if (fields.empty()) {
        ui::MsgBox("Specify the names of fields to copy from SDF to CDE. (Comma-separated)", ui::vbExclamation);
        form.CDE_SDF_fields.SetFocus();
        return;
    }
    std::string out_full, version;
    if (!Check_outCDE_file(form, "Enter the HMZ version used in the CDE and SDF files, in form YYYYMM.",
                           SAV_Version_Known, out_full, version))
        return;
    // the new extract must not take the place of the section file it reads
    if (SameFile(out_full, sdf_full)) {
        ui::MsgBox("The output file " + out_full + CRLF + "is the SDF file itself.", ui::vbExclamation);
        form.outCDE_file.SetFocus();
        return;
    }
    // The hourglass stays up until the run returns.
    ui::Hourglass wait;
    SDF_Fields_to_CDE(version, form.cde_fullname, sdf_full, out_full, fields);
}

}  // namespace sdf
