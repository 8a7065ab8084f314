// vol_Run: the Volume tab's run and report, and its other buttons.
#include "sections/vol_Run.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DecimalFormat.h"
#include "common/HMZ_util_noDB.h"
#include "common/LocalTime.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "common/TextFile.h"
#include "common/TypedPath.h"
#include "common/text_util.h"
#include "common/winlib.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "platform/shell/shell.h"
#include "platform/text/blanks.h"
#include "platform/ui/ui.h"
#include "sections/frmClassVol.h"
#include "sections/vol_Calculation.h"
#include "sections/vol_Database.h"
#include "sections/vol_SearchPath.h"

namespace {

using tessawin::CRLF;

// An exclamation box with a single OK button; the title defaults to "Tessawin".
void warn(const std::string& prompt, const std::string& title = "Tessawin") {
    ui::MsgBox(prompt, ui::vbExclamation | ui::vbOKOnly, title);
}

// Both paths are resolved as far as they exist. If either cannot be resolved, they count as
// different.
bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code e1, e2;
    const fs::path pa = fs::weakly_canonical(a, e1), pb = fs::weakly_canonical(b, e2);
    return !e1 && !e2 && pa == pb;
}

// A km box as hectometres (km x 10, half to even); false when it is not a number.
bool hm_of_box(const std::string& text, int16_t& hm) {
    // For example, "0.25" gives 2.5, which becomes hm 2. Values below 0 or above 32767 are
    // refused, so the cast to int16_t always fits.
    double km = 0;
    if (!numfield::ReadTyped(text, km) || !std::isfinite(km)) return false;
    const double h = std::nearbyint(km * 10);
    if (h < 0 || h > 32767) return false;
    hm = static_cast<int16_t>(h);
    return true;
}

// A km typed with a decimal comma, read as meant, is shown with a point: the
// report's comma-separated heading lines copy the box.
void point_in_km_box(ui::TextBox& box) {
    if (numfield::LooksLikeDecimalComma(box.Text())) box.SetText(numfield::WithDecimalPoint(box.Text()));
}

// A month box: blank is 0; otherwise a whole number 0..12.
bool month_of_box(const std::string& text, int16_t& month) {
    // "3" and "3.0" give 3, while "3.5" and "13" are refused. 0 is kept, and the period treats it
    // as January at the start and December at the end.
    const std::string t = text::trim_blanks(text);
    if (t.empty()) {
        month = 0;
        return true;
    }
    double v = 0;
    if (!decimal::ParseDouble(t, v) || v != std::floor(v) || v < 0 || v > 12) return false;
    month = static_cast<int16_t>(v);
    return true;
}

// The run's report and volume database, put away on every path.
struct RunGuard {
    // The members are destroyed on every return from Volume_Processing, including early ones. The
    // global pointer is cleared first so nothing writes to a report that is being thrown away. A
    // report that was not closed successfully is discarded, and the database and its cache are
    // closed.
    TextOutputFile report;
    ~RunGuard() {
        vol_ReportFile = nullptr;
        if (report.is_open()) report.Discard();
        Close_Volume_DB();
    }
};

}  // namespace

// Blank names, control characters, folder separators and < > : " | ? * are refused. Any "..", even
// inside a name such as "a..b.csv", is refused too.
bool Vol_Safe_File_Name(const std::string& name) {
    if (text::trim_blanks(name).empty()) return false;
    if (name.find("..") != std::string::npos) return false;
    for (unsigned char c : name) {
        if (c < 32 || c == 127) return false;
        if (std::string("/\\<>:\"|?*").find(static_cast<char>(c)) != std::string::npos) return false;
    }
    return true;
}

// Fills in blank boxes: the end segment from the start segment, the start km as 0, and the end km
// as the end segment's length. It returns the end hm only when it filled in the end km, and -1
// otherwise. A blank end km with -1 therefore means the segment's length was not found. All the
// notes are shown together at the end.
int16_t Vol_Default_Range(const std::string& version) {
    MainForm& f = TheMainForm();
    int16_t defaultEndHm = -1;
    std::string notes;
    if (text::trim_blanks(f.vol_EndSeg.Text()).empty() && !text::trim_blanks(f.vol_StartSeg.Text()).empty()) {
        f.vol_EndSeg.SetText(text::trim_blanks(f.vol_StartSeg.Text()));
        notes += CRLF + "Default End Segment " + text::trim_blanks(f.vol_StartSeg.Text()) + " used.";
    }
    if (text::trim_blanks(f.vol_StartKm.Text()).empty()) {
        f.vol_StartKm.SetText("0");
        notes += CRLF + "Default Start KM '0' used.";
    }
    if (text::trim_blanks(f.vol_EndKm.Text()).empty()) {
        // This reads the end-segment box after it may have been filled from the start segment.
        const float length = SAV_Length(text::trim_blanks(f.vol_EndSeg.Text()), version);
        if (length >= 0) {
            // The segment's own end, its last hectometre.
            defaultEndHm = Km_to_hm(length);
            f.vol_EndKm.SetText(hm_to_KmText(defaultEndHm));
            notes += CRLF + "Default End KM used. Set to segment length.";
        }
    }
    if (!notes.empty()) f.ShowStatus(notes, true, "");
    return defaultEndHm;
}

// vol_ReportFile must already point to an open report. The path list is 1-based, from 1 to
// vol_PathCount. Only segment items carry hectometres.
void Print_Search_Path(const std::string& source) {
    TextOutputFile& o = *vol_ReportFile;
    if (source == "VRQ") {
        o.Write("VRQ Subset History Search Path:" + CRLF);
    } else {
        o.Write("HMZ Search Path:,,Notes: Duplicate nodes are excluded. [----] represents a discontinuity. HMs are not "
                "restricted by KM range here." +
                CRLF);
    }
    o.Write("Type,Name,Start_HM,End_HM" + CRLF);
    for (int32_t i = 1; i <= vol_PathCount; ++i) {
        const PathRec& p = vol_Path[static_cast<std::size_t>(i)];
        if (p.Type == "SEG")
            o.Write(p.Type + "," + p.Name + "," + std::to_string(p.Hm1) + "," + std::to_string(p.Hm2) + CRLF);
        else
            o.Write(p.Type + "," + p.Name + CRLF);
    }
    o.Write(CRLF + CRLF);
}

// The heading line copies the form's boxes as they stand. range_from_form runs before this, so the
// line shows any defaults it filled in and the km boxes with a decimal point.
void Vol_Report_Header() {
    MainForm& f = TheMainForm();
    TextOutputFile& o = *vol_ReportFile;
    o.Write("Tessawin Version:," + VersionText() + ",Report Created:," + Local_Now_Text() + CRLF);
    o.Write(CRLF);
    o.Write("Start Segment,End Segment,Start KM,End KM,Start Date,End Date,Start Month,End Month,HMZ Version" + CRLF);
    o.Write(f.vol_StartSeg.Text() + "," + f.vol_EndSeg.Text() + "," + f.vol_StartKm.Text() + "," + f.vol_EndKm.Text() +
            "," + f.vol_StartDate.Text() + "," + f.vol_EndDate.Text() + "," + f.vol_StartMonth.Text() + "," +
            f.vol_EndMonth.Text() + "," + f.vol_HMZversion.Text() + CRLF);
    o.Write(CRLF);
    Print_Search_Path(vol_PathSource);
    o.Write("Data Column Descriptions:" + CRLF);
    o.Write("Hm1/Hm2:,The hectometre start/end points in the SubSegment" + CRLF);
    o.Write("Days:,The number of days in the selected months" + CRLF);
    o.Write("VolDays:,The accumulation of each month's MADT multiplied by the number of days in the month" + CRLF);
    o.Write("K:,The distance (km) used to create VDK. 50m is added to each end of a SubSegment to account for gaps" +
            CRLF);
    o.Write("ADT:,The Average Daily Traffic for the subSegment" + CRLF);
    o.Write(CRLF + CRLF);
    o.Write("Seg/Node,Year(s),Hm1,Hm2,Days,VolDays,K,VDK,ADT" + CRLF);
}

// The length is in hectometres, shown in km: 125 gives "12.5Km". When data is missing, the ADT and
// total arrive here as -1.
void Print_Combined_Results(int32_t adt, int32_t total, int32_t days, int32_t lengthHm) {
    TextOutputFile& o = *vol_ReportFile;
    o.Write(CRLF);
    o.Write("Combined Results:" + CRLF);
    o.Write("ADT,Total Volume,Days in Period,Section Length" + CRLF);
    o.Write(std::to_string(adt) + "," + std::to_string(total) + "," + std::to_string(days) + "," +
            decimal::Format(lengthHm / 10.0, "##0.0") + "Km" + CRLF);
    o.Write(CRLF);
    o.Write("Note:,Total Volume is recalculated as a multiple of ADT * Days" + CRLF);
}

namespace {

// The run's range, as the form gives it.
struct VolRange {
    std::string startSeg, endSeg;
    VolDate start, end;
    int16_t m1 = 0, m2 = 0;
    int16_t startHm = 0, endHm = 0;
};

// Only the first six characters of the box are used. SAV_Version_Known gives no value when the
// lookup itself failed. A version that is known but not six digits is refused as well.
bool version_from_form(MainForm& f, std::string& version) {
    const std::string vtext = text::trim_blanks(f.vol_HMZversion.Text());
    version = vtext.substr(0, std::min<std::size_t>(6, vtext.size()));
    if (version.empty()) {
        warn("Enter the HMZ version used, in format YYYYMM.");
        f.vol_HMZversion.SetFocus();
        return false;
    }
    const std::optional<bool> known = SAV_Version_Known(version);
    if (!known) return false;  // the database's own box said why
    if (!*known || Vol_Table_Version(version).empty()) {
        warn("HMZ version " + version + " is not a valid HMZ version (i.e. is not in the SegAllVersions database).");
        f.vol_HMZversion.SetFocus();
        return false;
    }
    return true;
}

// The report's full name, once it may be written there.
bool output_from_form(MainForm& f, const std::string& path_file, std::string& full) {
    const std::string out_folder = Typed_Path(f.Out_Folder.Text());
    const std::string out_name = text::trim_blanks(f.vol_outFile.Text());
    if (out_name.empty()) {
        warn("Enter an output file name");
        f.vol_outFile.SetFocus();
        return false;
    }
    if (!Vol_Safe_File_Name(out_name)) {
        warn("The output file name " + out_name +
             " may not hold a folder separator, \"..\" or any of the characters < > : \" | ? *.");
        f.vol_outFile.SetFocus();
        return false;
    }
    full = AddBackslash(out_folder) + out_name;
    if (f.vol_optionVRQ.Value() && !path_file.empty() && same_file(full, path_file)) {
        warn("The output file " + full + CRLF + "is the search-path file the run reads. Choose another output name.");
        f.vol_outFile.SetFocus();
        return false;
    }
    const int16_t status = FileStatus(full);
    if (status == 1) {
        warn("Output File already exists and is locked. Close file before running.", "Output File Locked");
        return false;
    }
    if (status == 0 && ui::MsgBox("Output File already exists... OK to overwrite?", ui::vbOKCancel | ui::vbQuestion,
                                  "Overwrite File?") == ui::vbCancel)
        return false;
    return true;
}

// Opening is retried only while another program holds the file and the user answers Yes. The
// global pointer is set only once the file is open.
bool open_report(MainForm& f, RunGuard& run, const std::string& full) {
    while (!run.report.Open(full)) {
        const tessawin::ErrorInfo e = tessawin::ErrorFromErrno(run.report.error());
        const std::string text = "Error " + std::to_string(e.number) + " opening file " + full;
        // Only a file another program holds is worth trying again; a folder
        // that takes no file stays so.
        if (!FileHeldOpen(full)) {
            const std::string reason = OutputFailureText(full, run.report.error());
            f.ShowStatus(text + ": " + reason + CRLF + "No report written.", true);
            warn(text + CRLF + CRLF + reason, "File open error");
            return false;
        }
        if (ui::MsgBox(text + CRLF + CRLF + "Do you have it open (e.g. in Excel)?" + CRLF + CRLF +
                           "If so, close it, and click Yes, and we'll try again.",
                       ui::vbYesNo | ui::vbExclamation, "File open error") != ui::vbYes)
            return false;
    }
    vol_ReportFile = &run.report;
    return true;
}

// The open databases against the report's name and the form's end date.
bool databases_fit(MainForm& f, const std::string& full, const std::string& version) {
    // The report is put in place at the end; it may not take a database's place.
    for (const std::string& input : {vol_DBpath, sav_DBfilename}) {
        if (!input.empty() && same_file(full, input)) {
            warn("The output file " + full + CRLF + "is a database the run reads. Choose another output name.");
            f.vol_outFile.SetFocus();
            return false;
        }
    }
    const std::string end_date = text::trim_blanks(f.vol_EndDate.Text());
    double end_year = 0;
    // Only the date's first four characters are read as a year. If they are not a number, the year
    // stays 0 and this check passes; the date itself is checked later in range_from_form. For
    // example, a latest year of 2020 and an end date of "2021-03-31" are refused.
    decimal::ParseDouble(end_date.substr(0, std::min<std::size_t>(4, end_date.size())), end_year);
    if (Vol_Max_Year(version) < end_year) {
        const std::string mes = "To Date is greater than the latest year of volume data in HMZ Version.";
        f.ShowStatus(mes, false);
        warn(mes);
        return false;
    }
    return true;
}

// Defaults are filled in first. After that, an end km that is still blank means the end segment
// was not found in the version. Dates must fall between 1987-01-01 and 2099-12-31, with the start
// not after the end.
bool range_from_form(MainForm& f, const std::string& version, VolRange& r) {
    const int16_t defaultEndHm = Vol_Default_Range(version);
    r.startSeg = Pad_Code4(text::trim_blanks(f.vol_StartSeg.Text()));
    r.endSeg = Pad_Code4(text::trim_blanks(f.vol_EndSeg.Text()));
    if (text::trim_blanks(f.vol_EndKm.Text()).empty() && defaultEndHm < 0) {
        warn("Segment " + r.endSeg + " is not in HMZ version " + version + ".");
        f.vol_EndSeg.SetFocus();
        return false;
    }

    const VolDate lo{1987, 1, 1}, hi{2099, 12, 31};
    auto in_range = [&](const VolDate& d) { return Vol_Days_Between(lo, d) >= 0 && Vol_Days_Between(d, hi) >= 0; };
    if (!Vol_Parse_Date(f.vol_StartDate.Text(), r.start) || !Vol_Parse_Date(f.vol_EndDate.Text(), r.end) ||
        !in_range(r.start) || !in_range(r.end)) {
        warn("Enter valid dates");
        return false;
    }
    if (Vol_Days_Between(r.start, r.end) < 0) {
        warn("The Start Date is after the End Date.");
        f.vol_StartDate.SetFocus();
        return false;
    }
    if (!month_of_box(f.vol_StartMonth.Text(), r.m1) || !month_of_box(f.vol_EndMonth.Text(), r.m2)) {
        warn("Enter months from 1 to 12 (blank or 0: from January, to December).");
        f.vol_StartMonth.SetFocus();
        return false;
    }

    if (!hm_of_box(f.vol_StartKm.Text(), r.startHm)) {
        warn("Enter a valid Start KM.");
        f.vol_StartKm.SetFocus();
        return false;
    }
    // The box is rewritten only after it has been read, so the value read is the one the user
    // typed.
    point_in_km_box(f.vol_StartKm);
    if (defaultEndHm >= 0) {
        // A defaulted end km comes from the segment's length directly, not from the box text.
        r.endHm = defaultEndHm;
    } else if (!hm_of_box(f.vol_EndKm.Text(), r.endHm)) {
        warn("Enter a valid End KM.");
        f.vol_EndKm.SetFocus();
        return false;
    }
    point_in_km_box(f.vol_EndKm);
    return true;
}

// A VRQ run reads the path from a file, and an HMZ run builds it from the version. With neither
// option selected, nothing is loaded and the run stops.
bool load_search_path(MainForm& f, const std::string& path_file, const std::string& version, const VolRange& r) {
    if (f.vol_optionVRQ.Value()) {
        if (!path_file.empty() && !Full_Name_Or_Refuse(path_file, f.vol_searchFilepath, "file")) return false;
        if (path_file.empty() || !FileExists(path_file)) {
            std::string why = "Enter a valid filepath for VRQ searchpath csv file.";
            if (!path_file.empty()) why += CRLF + CRLF + "File: " + path_file + CRLF + NotFoundWords(path_file);
            warn(why);
            f.vol_searchFilepath.SetFocus();
            return false;
        }
        f.ShowStatus("Search Path Source File:" + CRLF + path_file, true);
        if (!Read_Search_Path_File(path_file)) {
            f.ShowStatus("The search-path file could not be read; no report written.", true);
            return false;
        }
    } else if (f.vol_optionHMZ.Value()) {
        f.ShowStatus("Search Path Source: HMZ " + version, true);
        Build_HMZ_Search_Path(r.startSeg, r.endSeg, version);
    } else {
        warn("Select search path source option.");
        return false;
    }
    return true;
}

// The search path is already loaded when the header prints it. If a VolDataError or db::Error is
// caught, or the calculation returns false, the report stays open and the RunGuard discards it.
void calculate_and_report(MainForm& f, RunGuard& run, const std::string& full, const std::string& version,
                          VolRange& r) {
    try {
        Vol_Report_Header();
        if (vol_PathCount > 0) {
            const PathRec& last = vol_Path[static_cast<std::size_t>(vol_PathCount)];
            // For example, when the last path segment ends at hm 40 and the end hm is 45, the end
            // hm becomes 44.
            if (last.Type == "SEG" && last.Hm2 < r.endHm) {
                r.endHm = static_cast<int16_t>(r.endHm - 1);
                f.ShowStatus("Subtracting 1 from End Km due to duplicated start/end node.", true);
            }
        }
        f.ShowStatus("Calculating volumes...", true);
        int32_t total = 0, adt = 0, days = 0, lengthHm = 0;
        std::string types;
        float missing = 0;
        // The period is set before the calculation, which reads the months from these globals.
        Vol_Set_Period(r.start, r.end, r.m1, r.m2);
        // The calculation reads the months from the path's period.
        vol_StartMonth = r.m1;
        vol_EndMonth = r.m2;
        if (!GetSectionVolume(r.startSeg, r.startHm, r.endSeg, r.endHm, r.start, r.end, total, adt, days, types,
                              missing, lengthHm, f.vol_outputDetailed.Value() ? int16_t{1} : int16_t{0}, version)) {
            f.ShowStatus("No volumes calculated; no report written.", true);
            return;
        }
        // the status shows the total as calculated; only the report marks it missing
        const std::string text = "========Results========" + CRLF + "ADT: " + std::to_string(adt) + CRLF +
                                 "Total Volume: " + std::to_string(total) + CRLF + "Days in Period: " +
                                 std::to_string(days) + CRLF + "Section Length: " +
                                 decimal::Format(lengthHm / 10.0, "##0.0") + "Km" + CRLF + CRLF +
                                 "Full results printed to file:" + CRLF + full;
        if (missing > 0) {
            // -1 marks the ADT and total as unknown in the combined results.
            adt = -1;
            total = -1;
        }
        Print_Combined_Results(adt, total, days, lengthHm);
        // The pointer is cleared before the close, so no writer can reach a closed file.
        vol_ReportFile = nullptr;
        if (!run.report.Close()) {
            warn(FileOpenErrorMsg("output", full, run.report.error()));
            return;
        }
        f.ShowStatus(text, true);
    } catch (const VolDataError& e) {
        f.ShowStatus("Volume data error: " + std::string(e.what()) + CRLF + "No report written.", true);
        warn(std::string("Volume data error: ") + e.what(), "GetSectionVolume");
    } catch (const db::Error& e) {
        const std::string mes = "Error " + std::to_string(e.number()) + ": " + e.description() + CRLF +
                                "Database: " + vol_DBpath;
        f.ShowStatus(mes + CRLF + "No report written.", true);
        warn(mes, "Volume_Processing");
    }
}

}  // namespace

// Steps run in this order: version, output name, report, database, database check, range, output
// format, search path, then calculation. Any return after the RunGuard is made discards the report
// and closes the database.
void Volume_Processing() {
    MainForm& f = TheMainForm();
    Scan_Init();
    f.ShowStatus("Tessawin Volume Processing" + CRLF + "--------------------------", false);

    std::string version;
    if (!version_from_form(f, version)) return;

    // The earlier run's path is cleared before anything that can stop the run.
    Erase_Search_Path();
    const std::string path_file = Typed_Path(f.vol_searchFilepath.Text());
    std::string full;
    if (!output_from_form(f, path_file, full)) return;

    RunGuard run;
    if (!open_report(f, run, full)) return;
    if (!Open_Volume_DB()) {
        warn("Error opening volume database.");
        return;
    }
    if (!databases_fit(f, full, version)) return;

    VolRange range;
    if (!range_from_form(f, version, range)) return;
    if (!f.vol_outputVDE.Value() && !f.vol_outputDetailed.Value()) {
        warn("Select output format: VDE or Detailed");
        return;
    }
    if (!load_search_path(f, path_file, version, range)) return;

    calculate_and_report(f, run, full, version, range);
}

void cmdVOL_Run_Click() {
    std::string out_folder;
    // The run starts only when the output folder check passes.
    if (!TheMainForm().Check_OutFolder(out_folder)) return;
    Volume_Processing();
}

// The search-path file box is enabled only when the VRQ option is clicked; the HMZ option disables
// it.
void vol_optionVRQ_Click() {
    TheMainForm().vol_searchFilepath.SetEnabled(true);
}

void vol_optionHMZ_Click() {
    TheMainForm().vol_searchFilepath.SetEnabled(false);
}

void vol_help_Click() {
    win_Openfile(AppFolder + kVolumeHelpFile);
}

void vol_openInExcel_Click() {
    MainForm& f = TheMainForm();
    // The name is built the same way as the run's report name, but it is not checked for allowed
    // characters.
    const std::string file =
        AddBackslash(Typed_Path(f.Out_Folder.Text())) + text::trim_blanks(f.vol_outFile.Text());
    f.ShowStatus("Loading file " + file + " in Excel...", true);
    if (!FileExists(file)) {
        warn("File " + file + CRLF + "does not exist.", "File not found.");
        return;
    }
    // The report is a CSV file: the desktop's spreadsheet program opens it as
    // one; it is never read here as a workbook.
    const shell::LaunchResult started = shell::OpenDocument(file);
    if (!started.started) {
        const std::string mes = shell::NotOpenedText(file, started, true);
        f.ShowStatus(mes, true);
        warn(mes);
        return;
    }
    f.ShowStatus("File opened in Excel.", true);
}

// Buttons the form already has are bound by name; missing ones are added to the Volume tab. The
// path box starts enabled only when the VRQ option is already set.
void Volume_Attach(MainForm& form) {
    auto command = [&form](const std::string& name, const std::string& caption, std::function<void()> click) {
        if (auto* b = form.Find<ui::CommandButton>(name)) {
            b->OnClick = std::move(click);
            return;
        }
        form.AddTabCommand(MainForm::kTabVolume, name, caption, std::move(click));
    };
    command("cmdVOL_Run", "Run", [] { cmdVOL_Run_Click(); });
    command("vol_openInExcel", "Open Output File in Excel", [] { vol_openInExcel_Click(); });
    command("vol_help", "Help", [] { vol_help_Click(); });
    form.vol_optionVRQ.OnClick = [] { vol_optionVRQ_Click(); };
    form.vol_optionHMZ.OnClick = [] { vol_optionHMZ_Click(); };
    form.vol_searchFilepath.SetEnabled(form.vol_optionVRQ.Value());
    ClassVol_Attach(form);
}
