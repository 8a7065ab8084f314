/*
 * Translates every section of the file at SDF_Path to a target HMZ version and writes the result
 * as a new CSV in SDF_OutFolder. SDF_Open supplies the columns. Each non-blank record then has
 * both ends passed through Hemzshift_ToVersion, and Ntrans_Of reduces the two results to one flag.
 * Each output row holds the translated segments and kms, that flag and the original record, under
 * a heading whose location columns gain an "old_" prefix. A bad km or an unclosed quote discards
 * the output, while a cancel keeps the rows written so far.
 */
#include "sdf/SDF_Transform.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DataFolders.h"
#include "common/DecimalFormat.h"
#include "common/HMZ_util_noDB.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "inventory/Hemzshifts8.h"
#include "platform/ui/ui.h"
#include "sdf/SDF_Busy.h"
#include "sdf/SDF_Utils.h"

namespace {

using tessawin::CRLF;
constexpr const char* kTitle = "SDF_Transform";

// A km field, unquoted; "" when it reads as a number, else the reader's message.
std::string KmField(const std::string& field, const char* which, int32_t record, float& km) {
    // Quotes are stripped before the test, so a quoted 12.5 yields km 12.5 and "". An empty field
    // on record 7 yields "Missing km1 on record 7". km is left untouched whenever a message is
    // returned.
    const std::string text = StripQuotes(field);
    if (text.empty()) return std::string("Missing ") + which + " on record " + std::to_string(record);
    double v = 0;
    if (!numfield::Read(text, v))
        return std::string("Invalid ") + which + " on record " + std::to_string(record) + ": " + numfield::Holds(text);
    km = static_cast<float>(v);
    return "";
}

// Matches only these exact four-character codes, trailing space included.
bool Unplaced(const std::string& seg) {
    return seg == "OFF " || seg == "ERR ";
}

}  // namespace

// Returns -1 when either translated end is unplaced, else -2 when either segment was split, else
// the larger step count (steps 2 and 3 give 3). The unplaced test comes first, so an unplaced end
// beside a split one gives -1.
int32_t Ntrans_Of(const std::string& seg1, const std::string& seg2, int32_t steps1, int32_t steps2, bool split1,
                  bool split2) {
    if (Unplaced(seg1) || Unplaced(seg2)) return -1;
    if (split1 || split2) return -2;
    return std::max(steps1, steps2);
}

void SDF_Transform(const std::string& target, int16_t ndp) {
    MainForm& form = TheMainForm();
    int32_t records = 0, written = 0, transformed = 0, off = 0, split_count = 0;

    TextInputFile in;
    int16_t st = 0;
    SDF_Open(in, st);
    if (st != 0) return;
    SDF_AuxFields = SDF_AuxFieldSet{};

    // The output is opened before any record is read, so an output that cannot be opened stops the
    // run with nothing translated.
    const std::string out_name = AddBackslash(SDF_OutFolder) + FileBaseName(SDF_Path) + "_HMZ" + target + ".csv";
    form.ShowStatus("Opening output file " + out_name, true);
    TextOutputFile out;
    if (!out.Open(out_name)) {
        const std::string msg = SDF_OutputOpenMsg(out_name, out.error());
        ui::MsgBox(msg, ui::vbExclamation, kTitle);
        return;
    }
    // the translation data folder stands for the library's own choice
    Hemzshift_InitDLL(ndp, "", Data_Folder(DataKind::Translation));

    const SDF_ColumnSet c = SDF_Columns;
    std::string heading = "Seg1,Km1,Seg2,Km2,Ntrans";
    // Every input heading follows the five new columns, and the four location columns get "old_"
    // so they differ from the new names. When Seg2 fell back to the Seg1 column, that column is
    // marked once.
    for (int16_t i = 1; i <= SDF_HeadingCount; ++i) {
        const bool loc = i == c.ColSeg1 || i == c.ColSeg2 || i == c.ColKm1 || i == c.ColKm2;
        heading += std::string(",") + (loc ? "old_" : "") + SDF_HeadingTexts[static_cast<std::size_t>(i)];
    }
    out.Write(heading + CRLF);
    form.ShowStatus("Beginning transform to HMZ version " + target + " ", true);
    form.lblSDFprogress.SetCaption("");

    SDF_Cancel = false;
    bool cancelled = false;
    std::string stop;  // a record the run cannot go on from
    std::vector<std::string> fields(kSDF_MaxFields + 1);
    // only the Cancel button acts while the run lets events in
    const sdf::OtherCommandsRefused guard("cmdSDFCancel");
    // Columns are clamped to 0..kSDF_MaxFields. A column of 0, or the -1 record-number ID, lands
    // on fields[0], which is cleared for every record so it reads empty.
    auto field = [&](int16_t col) -> const std::string& {
        return fields[static_cast<std::size_t>(std::clamp<int16_t>(col, 0, kSDF_MaxFields))];
    };
    std::string line;
    bool eof = false;
    while (!eof) {
        if (!Read_Record(in, line, eof)) {
            stop = Unclosed_Quote_Msg(in, SDF_Path, records + 1);
            break;
        }
        // Blank lines are skipped before counting, so record numbers in messages count only
        // non-blank records.
        if (TrimSpaces(line).empty()) continue;
        ++records;
        int16_t n = 0;
        CSV_Split(line, fields, n, true);
        fields[0].clear();
        const std::string seg1 = Pad_Code4(StripQuotes(field(c.ColSeg1)));
        const std::string seg2 = Pad_Code4(StripQuotes(field(c.ColSeg2)));
        float km1 = 0, km2 = 0;
        // km2 is read only when km1 succeeded. The first message ends the loop and the output is
        // then discarded.
        stop = KmField(field(c.ColKm1), "km1", records, km1);
        if (stop.empty()) stop = KmField(field(c.ColKm2), "km2", records, km2);
        if (!stop.empty()) break;

        std::string t1, t2;
        float tk1 = 0, tk2 = 0;
        bool obs = false, split1 = false, split2 = false;
        int32_t steps1 = 0, steps2 = 0;
        Hemzshift_ToVersion("", seg1, " ", km1, target, t1, tk1, obs, steps1, split1);
        Hemzshift_ToVersion("", seg2, " ", km2, target, t2, tk2, obs, steps2, split2);
        const int32_t ntrans = Ntrans_Of(t1, t2, steps1, steps2, split1, split2);
        if (ntrans == -1) {
            ++off;
            if (t1 == "ERR " || t2 == "ERR ")
                form.ShowStatus(
                    "Record " + std::to_string(records) + ": " +
                        (t1 == "ERR " ? seg1 + " " + Format_Km(km1, ndp) : seg2 + " " + Format_Km(km2, ndp)) +
                        " could not be translated (ERR)",
                    true);
        } else if (ntrans == -2) {
            ++split_count;
        }
        // When both ends land on one translated segment in reverse order, the kms are swapped: tk1
        // 5.2 and tk2 3.1 become 3.1 and 5.2. Rows flagged -1 or -2 are left as translated.
        if (ntrans > 0 && t1 == t2 && tk2 < tk1) std::swap(tk1, tk2);
        if (ntrans > 0) ++transformed;
        // A row is written for every flag, including -1 and -2.
        out.Write(t1 + "," + Format_Km(tk1, ndp) + "," + t2 + "," + Format_Km(tk2, ndp) + "," +
                  std::to_string(ntrans) + "," + line + CRLF);
        ++written;
        // Progress, event handling and the cancel test happen only every 50th record, so a cancel
        // takes effect at the next multiple of 50.
        if (records % 50 == 0) {
            form.ShowStatus("," + std::to_string(records), true, "");
            form.lblSDFprogress.SetCaption(std::to_string(records));
            form.lblSDFprogress.Refresh();
            ui::DoEvents();
            if (SDF_Cancel) {
                form.ShowStatus("Processing CANCELLED", true);
                cancelled = true;
                break;
            }
        }
    }
    in.Close();
    form.lblSDFprogress.SetCaption("");
    if (!stop.empty()) {
        // a half-translated file would pass for a whole one
        out.Discard();
        form.ShowStatus(stop, true);
        form.ShowStatus("No output file written.", true);
        ui::MsgBox(stop + CRLF + "No output file written.", ui::vbExclamation, kTitle);
        return;
    }
    // A failed close replaces the summary with an error message.
    if (!out.Close()) {
        const std::string msg = "Error writing file " + out_name;
        form.ShowStatus(msg, true);
        ui::MsgBox(msg, ui::vbExclamation, kTitle);
        return;
    }
    std::string summary = std::to_string(written) + " sections written to file " + out_name + CRLF +
                          std::to_string(transformed) + " sections transformed";
    if (transformed > 0) summary += " (flagged with Ntrans > 0)";
    if (off > 0) summary += CRLF + std::to_string(off) + " sections not in the target HMZ (flagged with Ntrans = -1)";
    if (split_count > 0)
        summary += CRLF + std::to_string(split_count) + " sections had a segment split (flagged with Ntrans = -2)";
    form.ShowStatus(summary, true);
    form.ShowStatus(OutputFileLine(out_name), true);
    ui::MsgBox(cancelled ? "Processing CANCELLED" + CRLF + summary : summary, ui::vbInformation, kTitle);
}
