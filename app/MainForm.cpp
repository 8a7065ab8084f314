/*
 * Builds and runs the program's main window: a tab panel of input boxes for each task, an output
 * folder, a status box and frame buttons, all placed in twips by the Layout helpers and stretched
 * by Form_Resize. Form_Load installs the status, message, wait-notice and wait-step hooks,
 * restores each box from the settings store with the sample data set as fallback, and selects the
 * remembered tab. cmdClose_Click saves the boxes back, and Form_Unload removes the hooks before
 * ending the process. Write_Status is the single path into the status box: it trims the box when
 * it grows long and drops a line that one event says twice. The input checks show a message, focus
 * the box at fault and return false at the first failure.
 */
#include "app/MainForm.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "app/SelFile.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DataFolders.h"
#include "common/DecimalFormat.h"
#include "common/FormLayout.h"
#include "common/FormSettings.h"
#include "common/TessawinMod.h"
#include "common/TypedPath.h"
#include "common/text_util.h"
#include "common/winlib.h"
#include "platform/db/db.h"
#include "platform/settings/settings.h"
#include "platform/shell/scratch.h"
#include "platform/shell/shell.h"
#include "platform/text/blanks.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

namespace {

// Settings section under which every key of this window is read and written, by Get, Save_Settings
// and Say_Store_Unreadable alike.
constexpr const char* kSection = "mainform";
// Form_Load adds the version and, in development mode, a suffix to this caption.
constexpr const char* kDesignCaption = "Tessawin";
using tessawin::CRLF;
// The default batch folder (where latlon.csv lies): the sample's collision files.
std::string DefaultBatchFolder() {
    // Joined without adding a separator, the same way Restore_Settings builds its sample paths.
    return Sample_Folder() + "collisions";
}

// The status box is cut to its last kStatusKeep characters when it holds
// more than kStatusLimit.
constexpr size_t kStatusLimit = 60000;
// Example: a box of 60001 characters is cut to its last 1000, moved to a character boundary,
// followed by the separator and the new message.
constexpr size_t kStatusKeep = 1000;

// A function-local static, so a working default exists before anything calls SetEndProcess: it
// flushes every C stream and exits with 0. Form_Unload runs it only outside development mode.
std::function<void()>& end_process_slot() {
    static std::function<void()> end = [] {
        std::fflush(nullptr);
        std::exit(0);
    };
    return end;
}

// One key of this window's section; def is returned when the key is absent.
std::string Get(const std::string& key, const std::string& def) {
    return settings::GetSetting(kSettingsApp, kSection, key, def);
}

// A remembered window coordinate: a number that fits a twip coordinate, else
// the default.
int CoordinateOr(const std::string& text, int def) {
    const std::string t = TrimSpaces(text);
    if (t.empty()) return def;
    double v = 0;
    // "1234.6" gives 1235, while "abc", "nan" and "inf" give the default.
    if (!decimal::ParseDouble(t, v) || !std::isfinite(v)) return def;
    // Out-of-range values such as "1e12" fall back to the default rather than overflow the cast.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return def;
    return static_cast<int>(std::lround(v));
}

// A remembered tab: a whole number of an existing tab, else the first tab.
int TabOr(const std::string& text) {
    const std::string t = TrimSpaces(text);
    if (t.empty()) return 0;
    double v = 0;
    // "3" and "3.0" give tab 3; "2.5", "-1" and any value at or past kTabCount give the first tab.
    if (!decimal::ParseDouble(t, v) || v != std::floor(v) || v < 0 || v >= MainForm::kTabCount) return 0;
    return static_cast<int>(v);
}

// A truth value as stored: "True"/"False" in any case, or a number (non-zero
// is true); anything else gives the default.
bool TruthOr(const std::string& text, bool def) {
    // Upper-cased before the tests, so "true", "True" and "TRUE" all match. Among numbers, "0"
    // gives false, "-1" gives true, and "yes" gives the default.
    const std::string t = text::ascii_upper_case(TrimSpaces(text));
    if (t == "TRUE") return true;
    if (t == "FALSE") return false;
    if (t.empty()) return def;
    double v = 0;
    if (!decimal::ParseDouble(t, v)) return def;
    return v != 0.0;
}

// Cuts at a character boundary, so a kept tail never starts inside a
// multi-byte character.
std::string LastChars(const std::string& s, size_t n) {
    // Requires n <= s.size(), or the subtraction wraps. Write_Status calls this only when the text
    // is over kStatusLimit, which is larger than kStatusKeep. The loop skips UTF-8 continuation
    // bytes (10xxxxxx), so the tail can be shorter than n.
    size_t start = s.size() - n;
    while (start < s.size() && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) ++start;
    return s.substr(start);
}

}  // namespace

// Joins the three version numbers with dots, such as 2, 1 and 7 giving "2.1.7". The caption, the
// About box and --version all use it.
std::string VersionText() {
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
}

// The one main form, made on first call and kept until the program ends; the handlers below
// capture this, which stays valid for that reason.
MainForm& TheMainForm() {
    static MainForm form;
    return form;
}

// An empty function stops Form_Unload from ending the process, because Form_Unload tests the slot
// before calling it.
void MainForm::SetEndProcess(std::function<void()> end_process) {
    end_process_slot() = std::move(end_process);
}

// An index outside the tabs gives an empty caption instead of reading past the array.
std::string MainForm::TabCaptionOf(int i) {
    static const char* const captions[kTabCount] = {
        "CDE Files", "Detail Reports", "MapCase", "Class Rate", "SSA", "HMZ", "SDF", "Volume"};
    return i >= 0 && i < kTabCount ? captions[i] : "";
}

// Tabs without a case here give "". Because SSTab1_Click writes this without appending, choosing
// such a tab empties the status box.
std::string MainForm::TabDescription(int i) {
    switch (i) {
        case kTabCDE:
            return "Process Collision Data Extract files.";
        case kTabDetail:
            return "Process Detail Reports in RTF format.";
        case kTabMapCase:
            return "Collision location validation utilities.";
        case kTabClassRate:
            return "Generate a Rate Table in Published Format from a VRQ Class-Rate CSV report "
                   "file.";
        case kTabSSA:
            return std::string("Modify a Specified Sections Analysis CSV file.") + CRLF +
                   "or Analyse an SSA output subset CDE file.";
        case kTabSDF:
            return "Process Section Definition Files.";
        default:
            return "";
    }
}

// Controls are laid out before any handler is bound, so no click can reach a control that has not
// been placed.
MainForm::MainForm() : ui::Form("MainForm", kDesignCaption) {
    Layout();

    // The clicked index is ignored; SSTab1_Click reads the current tab from SSTab1 itself.
    SSTab1.OnClick = [this](int) { SSTab1_Click(); };
    cmdClearStatus.OnClick = [this] { cmdClearStatus_Click(); };
    cmdReadMe.OnClick = [this] { cmdReadMe_Click(); };
    cmdAbout.OnClick = [this] { cmdAbout_Click(); };
    cmdTest.OnClick = [this] { cmdTest_Click(); };
    cmdClose.OnClick = [this] { cmdClose_Click(); };
    cmdCDEBrowse.OnClick = [this] { cmdCDEBrowse_Click(); };
    cmdBrowseSDF.OnClick = [this] { cmdBrowseSDF_Click(); };
    cmdDetailBrowse.OnClick = [this] { cmdDetailBrowse_Click(); };
    cmdCLRbrowse.OnClick = [this] { cmdCLRbrowse_Click(); };
    cmdSSAbrowse.OnClick = [this] { cmdSSAbrowse_Click(); };
    cmdSDFbrowse.OnClick = [this] { cmdSDFbrowse_Click(); };
}

// Positions in twips; controls on a tab page are placed from the strip's
// top-left corner, controls in a frame from the frame's.
ui::CommandButton& MainForm::AddTabCommand(int tab, const std::string& name, const std::string& caption,
                                           std::function<void()> click) {
    constexpr int kHeight = 420;
    constexpr int kPitch = 480;
    ui::CommandButton& b = Add<ui::CommandButton>(name, ui::OnTab(SSTab1, tab));
    b.SetCaption(caption);
    // Each tab counts its buttons in tab_commands_, so the nth button on a tab stands n * 480
    // twips below kCommandTop. A tab outside range takes slot 0 and is not counted.
    const int n = (tab >= 0 && tab < kTabCount) ? tab_commands_[tab]++ : 0;
    // grown_x_ is added so that a button made after the window has widened joins the column
    // Form_Resize has already moved.
    b.Move(kCommandLeft + grown_x_, kCommandTop + n * kPitch, kCommandWidth, kHeight);
    b.OnClick = std::move(click);
    return b;
}

namespace {

// The tab pages' grid, in twips.
constexpr int kRow = 420;  // row pitch
constexpr int kBoxH = 315;
constexpr int kLabelX = 240;
constexpr int kBoxX = 2400;
constexpr int kFirstRow = 600;

// Example: y_of(3) = 600 + 3 * 420 = 1860.
int y_of(int n) {
    return kFirstRow + n * kRow;
}

// A label and its box on the grid.
void row(NumberedLabels& labels, ui::TextBox& box, const std::string& caption, int y, int w) {
    // The label ends 60 twips short of its box: its width is 2400 - 240 - 60 = 2100.
    labels.Box(box, caption, kLabelX, kBoxX - kLabelX - 60, kBoxX, y, w);
}

void browse(ui::CommandButton& b, int y) {
    b.SetCaption("Browse");
    // At x 6900 the button clears a 4200-wide box that ends at 6600. Being 375 high against a 315
    // box, it is raised 30 twips to sit centred on the row.
    b.Move(kBoxX + 4500, y - 30, 1095, 375);
}

// The tab panel, the output folder, the status box and the buttons beside it.
void LayoutFrame(MainForm& f) {
    // Tab panel.
    f.SSTab1.SetTabs(MainForm::kTabCount);
    for (int i = 0; i < MainForm::kTabCount; ++i) f.SSTab1.SetTabCaption(i, MainForm::TabCaptionOf(i));
    f.SSTab1.Move(120, 120, 12240, 5760);

    // Output folder and status box.
    f.lblOutFolder.SetCaption("Output Folder:");
    f.lblOutFolder.Move(240, 6045, 1500, 255);
    f.Out_Folder.Move(1800, 6000, 8400, kBoxH);
    f.Out_Folder.SetToolTipText("Path of output folder.");

    f.fraStatus.SetCaption("Status / Notes");
    f.fraStatus.Move(120, 6420, 10200, 4320);
    // Placed from fraStatus's own corner, not the form's.
    f.Status.Move(120, 300, 9960, 3900);
    f.Status.SetMultiLine(true);
    // long paths and sentences wrap at the box's width
    f.Status.SetScrollBars(ui::vbVertical);
    f.Status.SetFontName("Courier New");

    f.cmdClearStatus.SetCaption("Clear Status");
    f.cmdClearStatus.Move(10500, 6540, 1800, 420);
    f.cmdReadMe.SetCaption("ReadMe");
    f.cmdReadMe.Move(10500, 7080, 1800, 420);
    f.cmdAbout.SetCaption("About");
    f.cmdAbout.Move(10500, 7620, 1800, 420);
    f.cmdTest.SetCaption("Test");
    f.cmdTest.Move(10500, 8160, 1800, 420);
    // Hidden; cmdTest_Click does nothing unless developer_test is set.
    f.cmdTest.SetVisible(false);
    f.cmdClose.SetCaption("Close");
    // Its bottom edge, 10320 + 420 = 10740, meets the frame's bottom, 6420 + 4320. That is why
    // Form_Resize moves it down with the frame's growth.
    f.cmdClose.Move(10500, 10320, 1800, 420);
}

void LayoutCdeTab(MainForm& f, NumberedLabels& labels) {
    // "CDE Files"
    row(labels, f.CDE_folder, "CDE Folder:", y_of(0), 6600);
    row(labels, f.CDE_file, "CDE File:", y_of(1), 4200);
    browse(f.cmdCDEBrowse, y_of(1));
    row(labels, f.CDE_HMZversion, "HMZ Version:", y_of(2), 1200);
    row(labels, f.outCDE_file, "Output CDE File:", y_of(3), 4200);
    row(labels, f.CDE_SDF_file, "SDF File:", y_of(4), 4200);
    browse(f.cmdBrowseSDF, y_of(4));
    row(labels, f.CDE_SDF_fields, "SDF Fields:", y_of(5), 6600);
    f.CDE_chkLatLon.SetCaption("LatLon");
    f.CDE_chkLatLon.Move(kBoxX, y_of(6), 1400, kBoxH);
    f.CDE_chkNaltAlbers.SetCaption("Nalt Albers");
    f.CDE_chkNaltAlbers.Move(kBoxX + 1500, y_of(6), 1800, kBoxH);
}

void LayoutDetailAndMapCaseTabs(MainForm& f, NumberedLabels& labels) {
    // "Detail Reports"
    row(labels, f.Detail_Folder, "Detail Folder:", y_of(0), 6600);
    row(labels, f.Detail_File, "RTF File:", y_of(1), 4200);
    browse(f.cmdDetailBrowse, y_of(1));

    // "MapCase"
    row(labels, f.txtAccase, "Case:", y_of(0), 2000);
    row(labels, f.txtLatLon, "LatLon:", y_of(1), 3200);
    row(labels, f.txtBatchFolder, "Folder:", y_of(2), 6600);
    f.txtBatchFolder.SetToolTipText("The folder containing file latlon.csv");
    f.chkClipboard.SetCaption("Put LatLon in Clipboard");
    f.chkClipboard.Move(kBoxX, y_of(3), 3200, kBoxH);
    f.Frame1.SetCaption("Map With");
    f.Frame1.Move(kBoxX, y_of(4), 3200, 1020);
    f.optEarth.SetCaption("Google Earth");
    f.optEarth.Move(180, 300, 2800, 300);
    f.optMaps.SetCaption("Google Maps");
    f.optMaps.Move(180, 630, 2800, 300);
}

void LayoutClassRateAndSsaTabs(MainForm& f, NumberedLabels& labels) {
    // "Class Rate"
    row(labels, f.CLR_Folder, "Class-Rate Folder:", y_of(0), 6600);
    row(labels, f.CLR_File, "Class-Rate CSV File:", y_of(1), 4200);
    browse(f.cmdCLRbrowse, y_of(1));
    f.Frame3.SetCaption("Class Sets and Volume Ranges");
    f.Frame3.Move(kLabelX, y_of(2) + 120, 8700, 1020);
    f.optUseClassRateClassVol.SetCaption("Use Class Sets and Volume Ranges from the input VRQ Class-Rate csv file");
    f.optUseClassRateClassVol.Move(180, 300, 8300, 300);
    f.optUseSpecifiedClassVol.SetCaption("Use Class Sets and Volume Ranges specified on form:");
    f.optUseSpecifiedClassVol.Move(180, 630, 8300, 300);

    // "SSA"
    row(labels, f.SSA_Folder, "SSA Folder:", y_of(0), 6600);
    row(labels, f.SSA_File, "SSA File:", y_of(1), 4200);
    browse(f.cmdSSAbrowse, y_of(1));
    row(labels, f.SSA_HMZversion, "HMZ Version:", y_of(2), 1200);
    row(labels, f.txtSectionListFile, "Using section list file:", y_of(3), 4200);
    f.txtSectionListFile.SetToolTipText("Defines the section order for the Break...by Section && Month process.");
    // A label alone, since the two year boxes that follow share it.
    labels.Add(ui::OnTab(f.SSTab1, MainForm::kTabSSA), "Years", kLabelX, y_of(4), kBoxX - kLabelX - 60);
    f.txtYear1.Move(kBoxX, y_of(4), 700, kBoxH);
    // Restore_Settings sets both year boxes again at each load.
    f.txtYear1.SetText("2010");
    f.txtYear2.Move(kBoxX + 800, y_of(4), 700, kBoxH);
    f.txtYear2.SetText("2015");
}

void LayoutHmzTab(MainForm& f, NumberedLabels& labels) {
    // "HMZ"
    row(labels, f.txtHMZ_Segment, "Segment:", y_of(0), 900);
    f.txtHMZ_Segment.SetToolTipText("4 digit HMZ segment number.  Enter = Show.");
    row(labels, f.txtHMZ_km, "Km:", y_of(1), 900);
    row(labels, f.txtHMZ_date, "Date:", y_of(2), 1400);
    f.txtHMZ_date.SetToolTipText("yyyy-mm-dd");
    row(labels, f.txtHMZ_Direction, "Direction:", y_of(3), 450);
    f.txtHMZ_Direction.SetToolTipText("Single character, used only if a 2-way segment is split into 2 1-way segments");
    row(labels, f.txtHMZ_NDP, "Decimal Places:", y_of(4), 450);
    f.txtHMZ_NDP.SetToolTipText("1 or 2, for calculations and results.");
    f.lblLastTarget.SetCaption("Latest HMZ version in the provided transformation data files: ");
    f.lblLastTarget.Move(kLabelX, y_of(5) + 45, 8700, 255);
    f.HMZ_Frame4.SetCaption("Closest HMZ Locations");
    f.HMZ_Frame4.Move(kLabelX, y_of(6), 8700, 1980);
    {
        auto frame_row = [&](ui::TextBox& box, const std::string& caption, int y, int w) {
            // Positions here are relative to HMZ_Frame4's corner, not the tab page's.
            labels.Box(box, caption, 180, 2000, 2220, y, w);
        };
        frame_row(f.txtHMZ_HMZversion, "HMZ Version:", 300, 1200);
        f.txtHMZ_HMZversion.SetToolTipText("HMZ version to use (yyyymm)");
        frame_row(f.txtHMZ_LatLon, "Lat, Lon:", 300 + kRow, 3600);
        f.txtHMZ_LatLon.SetToolTipText("Comma or space separated, decimal degrees Latitude and Longitude");
        frame_row(f.txtHMZ_Range, "Search Range (m):", 300 + 2 * kRow, 900);
        f.txtHMZ_Range.SetToolTipText("Range for selecting hwy geometry inflection points.");
        frame_row(f.txtHMZ_ShowRange, "Show within (m):", 300 + 3 * kRow, 900);
    }
}

void LayoutSdfTab(MainForm& f, NumberedLabels& labels) {
    // "SDF"
    row(labels, f.SDF_folder, "SDF Folder:", y_of(0), 6600);
    row(labels, f.SDF_file, "SDF File:", y_of(1), 4200);
    browse(f.cmdSDFbrowse, y_of(1));
    row(labels, f.SDF_HMZversion, "HMZ Version:", y_of(2), 1200);
    f.SDF_HMZversion.SetToolTipText("HMZ version used in the CDE and SDF files. (yyyymm)");
    row(labels, f.SDF_toHMZversion, "To HMZ Version:", y_of(3), 1200);
    f.SDF_toHMZversion.SetToolTipText("Target HMZ version  (yyyymm)");
    row(labels, f.SDF_NDP, "Decimal Places:", y_of(4), 450);
    f.SDF_NDP.SetToolTipText("1 or 2 Decimal PLaces, for calculations and results.");
    f.SDF_NodesOnce.SetCaption("Nodes once");
    f.SDF_NodesOnce.Move(kBoxX, y_of(5), 2400, kBoxH);
    // Given no caption here; SSTab1_Click clears it at each change of tab.
    f.lblSDFprogress.Move(kLabelX, y_of(7) + 45, 8700, 255);
}

void LayoutVolumeTab(MainForm& f, NumberedLabels& labels) {
    // "Volume": two columns of inputs, then the two option frames.
    auto cell = [&](ui::TextBox& box, const std::string& caption, int lx, int lw, int bx, int y, int w) {
        labels.Box(box, caption, lx, lw, bx, y, w);
    };
    cell(f.vol_StartSeg, "Start Segment:", kLabelX, 1500, 1800, y_of(0), 900);
    cell(f.vol_EndSeg, "End Segment:", kLabelX, 1500, 1800, y_of(1), 900);
    cell(f.vol_StartKm, "Start KM:", kLabelX, 1500, 1800, y_of(2), 900);
    cell(f.vol_EndKm, "End KM:", kLabelX, 1500, 1800, y_of(3), 900);
    cell(f.vol_StartDate, "Start Date:", 3300, 1400, 4800, y_of(0), 1400);
    cell(f.vol_EndDate, "End Date:", 3300, 1400, 4800, y_of(1), 1400);
    cell(f.vol_StartMonth, "Months From:", 3300, 1400, 4800, y_of(2), 500);
    // Placed on the same row, right of the start month box, which spans 4800 to 5300.
    cell(f.vol_EndMonth, "To:", 5400, 400, 5800, y_of(2), 500);
    cell(f.vol_HMZversion, "HMZ Version:", 3300, 1400, 4800, y_of(3), 1400);
    cell(f.vol_outFile, "Output File:", kLabelX, 1500, 1800, y_of(4), 4400);

    f.vol_frame1.SetCaption("Search Path Source");
    f.vol_frame1.Move(kLabelX, y_of(5) + 60, 7400, 1380);
    f.vol_optionHMZ.SetCaption("Use HMZ search path (from selected HMZ Version)");
    f.vol_optionHMZ.Move(180, 300, 7000, 300);
    f.vol_optionVRQ.SetCaption("Use VRQ Subset History in file:");
    f.vol_optionVRQ.Move(180, 630, 7000, 300);
    // Frame coordinates: y 960 lies below the two options at 300 and 630.
    labels.Add(ui::In(f.vol_frame1), "Full File Name:", 480, 960, 1400);
    f.vol_searchFilepath.Move(1920, 960, 5300, kBoxH);

    f.Frame4.SetCaption("Output Format");
    f.Frame4.Move(kLabelX, y_of(5) + 1560, 7400, 660);
    f.vol_outputDetailed.SetCaption("By Year / UTVS");
    f.vol_outputDetailed.Move(180, 300, 3000, 300);
    f.vol_outputVDE.SetCaption("By UTVS");
    f.vol_outputVDE.Move(3600, 300, 3000, 300);
}

}  // namespace

// The minimum height leaves kStatusGive twips that the status box may lose when the window is
// lowered. One NumberedLabels object serves every tab's helper.
void MainForm::Layout() {
    Move(kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight);
    SetMinSize(kDesignWidth, kDesignHeight - kStatusGive);
    NumberedLabels labels(*this);
    LayoutFrame(*this);
    LayoutCdeTab(*this, labels);
    LayoutDetailAndMapCaseTabs(*this, labels);
    LayoutClassRateAndSsaTabs(*this, labels);
    LayoutHmzTab(*this, labels);
    LayoutSdfTab(*this, labels);
    LayoutVolumeTab(*this, labels);
}

// A window larger than its design size gives the extra width to the tab
// panel, the path boxes and the status box, the extra height to the status
// box; what stands right of or below them moves along. A window lower than
// its design takes the height from the status box.
void MainForm::Form_Resize() {
    // dx is the change since the last resize, because grown_x_ holds the width already handed out.
    // Example: design width plus 600 gives dx 600, and a later design width plus 200 gives -400. A
    // window narrower than design counts as 0, so controls never move left of their design places.
    const int dx = std::max(Width() - kDesignWidth, 0) - grown_x_;
    // The floor of -kStatusGive matches the minimum size set in Layout.
    const int dy = std::max(Height() - kDesignHeight, -kStatusGive) - grown_y_;
    if (dx == 0 && dy == 0) return;
    auto grow = [](ui::Control& c, int w, int h) { c.Move(c.Left(), c.Top(), c.Width() + w, c.Height() + h); };
    auto shift = [](ui::Control& c, int x, int y) { c.Move(c.Left() + x, c.Top() + y, c.Width(), c.Height()); };
    // the tab commands' column, before the Browse buttons come near it
    for (const auto& c : Controls())
        if (c->Container() == &SSTab1 && c->Kind() == ui::ControlKind::CommandButton &&
            c->Left() >= kCommandLeft + grown_x_)
            shift(*c, dx, 0);
    // Updated only after the column scan, which finds the tab commands by their left edge at the
    // old column place kCommandLeft + grown_x_.
    grown_x_ += dx;
    grown_y_ += dy;
    grow(SSTab1, dx, 0);
    grow(Out_Folder, dx, 0);
    grow(fraStatus, dx, dy);
    grow(Status, dx, dy);
    // These buttons stand right of the status box, so they move only sideways. cmdClose also moves
    // down, to stay level with the frame's bottom.
    for (ui::CommandButton* b : {&cmdClearStatus, &cmdReadMe, &cmdAbout, &cmdTest}) shift(*b, dx, 0);
    shift(cmdClose, dx, dy);
    // Only the path boxes widen; shorter boxes keep their design widths.
    for (ui::TextBox* box : {&CDE_folder, &CDE_file, &CDE_SDF_file, &Detail_Folder, &Detail_File, &txtBatchFolder,
                             &CLR_Folder, &CLR_File, &SSA_Folder, &SSA_File, &SDF_folder, &SDF_file})
        grow(*box, dx, 0);
    for (ui::CommandButton* b :
         {&cmdCDEBrowse, &cmdBrowseSDF, &cmdDetailBrowse, &cmdCLRbrowse, &cmdSSAbrowse, &cmdSDFbrowse})
        shift(*b, dx, 0);
    grow(vol_frame1, dx, 0);
    grow(vol_searchFilepath, dx, 0);
}

// Start-up.

void MainForm::Form_Load() {
    // a reloaded window starts from its design layout
    grown_x_ = grown_y_ = 0;
    const std::string exe = App_ExeFullName();
    // Development mode means the program file's full name ends with kDevHostExe.
    DevMode = exe.size() >= kDevHostExe.size() &&
              exe.compare(exe.size() - kDevHostExe.size(), kDevHostExe.size(), kDevHostExe) == 0;

    std::string caption = std::string(kDesignCaption) + " " + VersionText();
    if (DevMode) caption += " - Development";
    SetCaption(caption);

    Scan_Init();

    // The readme is looked for in this folder.
    AppFolder = AddBackslash(FolderPart(exe));
    TempFolder = AddBackslash(shell::Environ("temp"));
    // An empty TempFolder means no usable temporary folder.
    if (!FolderExists(TempFolder)) TempFolder.clear();
    // what a killed run left in the temporary folder
    shell::RemoveDeadScratchFolders();

    tessawin::SetStatusWriter(
        [this](const std::string& mes, bool append, const std::string& sep) { ShowStatus(mes, append, sep); });
    // A command that stops says why in a box; the status box keeps it too,
    // after the box has gone.
    ui::SetMessageObserver([this](const std::string& prompt, int buttons, const std::string&) {
        // only a command's stop, not a check made between commands
        if (!(ui::CommandClicksRefused::Active() || ui::InEvent()) || !ui::IsStopBox(buttons)) return;
        // Passed with echo true, so that Write_Status can drop it when the command has just
        // written the same line itself. It appends only to a non-empty box, which avoids a leading
        // separator.
        Write_Status(prompt, !Status.Text().empty(), CRLF, true);
    });
    // A wait for another Tessawin's copy of a database is shown, once.
    db::set_wait_notice([this](const std::string& mes) {
        ShowStatus(mes, true, CRLF);
        // Lets the notice paint while the wait goes on.
        ui::DoEvents();
    });
    // A start watched for a moment ("open" in a desktop program) lets the
    // window paint meanwhile; commands stay refused as in any long command.
    shell::SetWaitStep([] { ui::DoEvents(); });

    SetTop(CoordinateOr(Get("Top", ""), kDesignTop));
    SetLeft(CoordinateOr(Get("Left", ""), kDesignLeft));
    // The remembered place could lie off the present screens, hence the check after both
    // coordinates are set.
    Form_KeepOnScreen(*this, -1, -1);

    lblLastTarget.SetCaption("");

    Restore_Settings();

    // Comes after Restore_Settings and before the store warning, because SSTab1_Click replaces the
    // whole status text. A warning written earlier would be wiped.
    SSTab1.SetTab(TabOr(Get("Tab", "0")));
    SSTab1_Click();
    Say_Store_Unreadable();
}

void MainForm::Say_Store_Unreadable() {
    // Probes a single key; only a failed read, whose reason is in read.error(), goes on to the
    // warning.
    const auto read = settings::ReadSetting(kSettingsApp, kSection, "Top");
    if (read) return;
    // A command would otherwise run on the sample's files as if they were the user's.
    const std::string text = Store_Unreadable_Text(read.error()) + CRLF + CRLF +
                             "The boxes hold the first-run defaults (the sample data set), not the inputs last used.";
    // Written to the status box first, so the text stays visible after the message box is closed.
    ShowStatus(text, true, CRLF);
    ui::MsgBox(text, ui::vbExclamation | ui::vbOKOnly, "Settings file");
}

void MainForm::Restore_Settings() {
    // First-run defaults: the sample data set, a working choice where the
    // built-in default is empty, and an output folder of the user's own.
    // A remembered value always wins.
    const std::string sample = Sample_Folder();
    const std::string collisions = sample + "collisions";
    const std::string sdf = sample + "sdf";
    SSA_Folder.SetText(Get("LastSSAfolder", collisions));
    SSA_File.SetText(Get("LastSSAfile", kSampleSSAReport));
    CDE_folder.SetText(Get("LastCDEfolder", collisions));
    CDE_file.SetText(Get("LastCDEfile", "CDE_sample.csv"));
    CDE_SDF_file.SetText(Get("LastCDE_SDF_file", sdf + "/SDF_fields_201807.csv"));
    CDE_SDF_fields.SetText(Get("LastCDE_SDF_fields", "Route,SpeedZone"));
    outCDE_file.SetText(Get("LastoutCDEfile", "CDE_sample_added"));
    CDE_HMZversion.SetText(Get("LastCDE_HMZversion", "202004"));
    // Only exactly "True" checks the box; other stored text unchecks it.
    CDE_chkLatLon.SetValue(Get("LastCDE_chkLatLon", "True") == "True" ? ui::vbChecked : ui::vbUnchecked);
    CDE_chkNaltAlbers.SetValue(Get("LastCDE_chkNaltalbers", "False") == "True" ? ui::vbChecked : ui::vbUnchecked);
    txtHMZ_Segment.SetText(Get("LastHMZ_Segment", "0010"));
    txtHMZ_km.SetText(Get("LastHMZ_km", "3.2"));
    txtHMZ_date.SetText(Get("LastHMZ_date", "2015-06-01"));
    txtHMZ_ShowRange.SetText(Get("LastHMZ_ShowRange", "200"));
    txtHMZ_Range.SetText(Get("LastHMZ_Range", "200"));
    txtHMZ_LatLon.SetText(Get("LastHMZ_LatLon", "49.107129, -122.857581"));
    txtHMZ_HMZversion.SetText(Get("LastHMZ_HMZversion", "202004"));
    SSA_HMZversion.SetText(Get("LastSSA_HMZversion", "202004"));
    SDF_HMZversion.SetText(Get("LastSDF_HMZversion", "201807"));
    SDF_folder.SetText(Get("LastSDFfolder", sdf));
    SDF_file.SetText(Get("LastSDFfile", "SDF_overlaps_201807.csv"));
    SDF_NDP.SetText(Get("LastSDF_NDP", "1"));
    SDF_toHMZversion.SetText(Get("LastSDF_toHMZversion", "202004"));
    Detail_Folder.SetText(Get("LastDetailFolder", collisions));
    Detail_File.SetText(Get("LastDetailFile", "Detail_sample.rtf"));
    Out_Folder.SetText(Get("LastOutFolder", Default_Out_Folder()));
    txtBatchFolder.SetText(Get("BatchFolder", DefaultBatchFolder()));
    // Any stored value other than "Earth" selects the second option.
    if (Get("MapApp", "Earth") == "Earth")
        optEarth.SetValue(true);
    else
        optMaps.SetValue(true);
    CLR_Folder.SetText(Get("LastCLRfolder", collisions));
    CLR_File.SetText(Get("LastCLRfile", "ClassRate_sample.csv"));
    // Read through TruthOr, so "1", "True" and "-1" all select the first option.
    if (TruthOr(Get("optUseClassRateClassVol", "1"), true))
        optUseClassRateClassVol.SetValue(true);
    else
        optUseSpecifiedClassVol.SetValue(true);
    // Highway 1 from Aldermoor to Jct Hwy 5 over years its counters counted
    // in full.
    vol_StartSeg.SetText(Get("LastVOLstartSeg", "0010"));
    vol_EndSeg.SetText(Get("LastVOLendSeg", "0050"));
    vol_StartKm.SetText(Get("LastVOLstartKM", ""));
    vol_EndKm.SetText(Get("LastVOLendKM", ""));
    vol_StartDate.SetText(Get("LastVOLstartDate", "2016-01-01"));
    vol_EndDate.SetText(Get("LastVOLendDate", "2018-12-31"));
    vol_HMZversion.SetText(Get("LastVOLhmzver", "202004"));
    vol_StartMonth.SetText(Get("LastVOLstartMonth", "1"));
    vol_EndMonth.SetText(Get("LastVOLendMonth", "12"));
    vol_searchFilepath.SetText(Get("LastVOLfp", sample + "SearchPath_Hwy1_202004.txt"));
    vol_outFile.SetText(Get("LastVOLoutfile", "Volume_Report.csv"));
    if (Get("VolOut", "Detailed") == "Detailed")
        vol_outputDetailed.SetValue(true);
    else
        vol_outputVDE.SetValue(true);
    if (Get("VolOpt", "HMZ") == "HMZ")
        vol_optionHMZ.SetValue(true);
    else
        vol_optionVRQ.SetValue(true);

    // Boxes that are never remembered start on their first-run values at
    // every start: their keys are never written, so always absent.
    txtSectionListFile.SetText("Section_List.csv");
    txtYear1.SetText("2010");
    txtYear2.SetText("2015");
    txtAccase.SetText("10004321");
    txtLatLon.SetText("49.107129, -122.857581");
    txtHMZ_NDP.SetText("2");
}

bool MainForm::Save_Settings(settings::StoreError& why) {
    // Each pair is a key and its text, written below in one call. The tab goes as a number, in the
    // form that TabOr reads back.
    std::vector<std::pair<std::string, std::string>> values = {
        {"Top", std::to_string(Top())},
        {"Left", std::to_string(Left())},
        {"LastSSAfolder", SSA_Folder.Text()},
        {"LastSSAfile", SSA_File.Text()},
        {"LastCDEfolder", CDE_folder.Text()},
        {"LastCDEfile", CDE_file.Text()},
        {"LastCDE_SDF_file", CDE_SDF_file.Text()},
        {"LastCDE_SDF_fields", CDE_SDF_fields.Text()},
        {"LastoutCDEfile", outCDE_file.Text()},
        {"LastCDE_HMZversion", CDE_HMZversion.Text()},
        {"LastCDE_chkLatLon", CDE_chkLatLon.Value() == ui::vbChecked ? "True" : "False"},
        {"LastCDE_chkNaltalbers", CDE_chkNaltAlbers.Value() == ui::vbChecked ? "True" : "False"},
        {"LastHMZ_Segment", txtHMZ_Segment.Text()},
        {"LastHMZ_km", txtHMZ_km.Text()},
        {"LastHMZ_date", txtHMZ_date.Text()},
        {"LastHMZ_ShowRange", txtHMZ_ShowRange.Text()},
        {"LastHMZ_Range", txtHMZ_Range.Text()},
        {"LastHMZ_LatLon", txtHMZ_LatLon.Text()},
        {"LastHMZ_HMZversion", txtHMZ_HMZversion.Text()},
        {"LastSSA_HMZversion", SSA_HMZversion.Text()},
        {"LastSDF_HMZversion", SDF_HMZversion.Text()},
        {"LastSDFfolder", SDF_folder.Text()},
        {"LastSDFfile", SDF_file.Text()},
        {"LastSDF_NDP", SDF_NDP.Text()},
        {"LastSDF_toHMZversion", SDF_toHMZversion.Text()},
        {"LastDetailFolder", Detail_Folder.Text()},
        {"LastDetailFile", Detail_File.Text()},
        {"LastOutfolder", Out_Folder.Text()},
        {"BatchFolder", txtBatchFolder.Text()},
        {"MapApp", optEarth.Value() ? "Earth" : "Maps"},
        {"LastCLRfolder", CLR_Folder.Text()},
        {"LastCLRfile", CLR_File.Text()},
        {"optUseClassRateClassVol", optUseClassRateClassVol.Value() ? "True" : "False"},
        {"LastVOLstartSeg", vol_StartSeg.Text()},
        {"LastVOLendSeg", vol_EndSeg.Text()},
        {"LastVOLstartKM", vol_StartKm.Text()},
        {"LastVOLendKM", vol_EndKm.Text()},
        {"LastVOLstartDate", vol_StartDate.Text()},
        {"LastVOLendDate", vol_EndDate.Text()},
        {"LastVOLhmzver", vol_HMZversion.Text()},
        {"LastVOLstartMonth", vol_StartMonth.Text()},
        {"LastVOLendMonth", vol_EndMonth.Text()},
        {"LastVOLfp", vol_searchFilepath.Text()},
        {"LastVOLoutfile", vol_outFile.Text()},
        {"VolOut", vol_outputDetailed.Value() ? "Detailed" : "VDE"},
        {"VolOpt", vol_optionHMZ.Value() ? "HMZ" : "VRQ"},
        {"Tab", std::to_string(SSTab1.Tab())},
    };
    // On failure, why carries the reason that cmdClose_Click passes to Close_Without_Saving.
    return settings::SaveSettings(kSettingsApp, kSection, values, &why);
}

// Tabs and the status box.

void MainForm::SSTab1_Click() {
    // Replaces the status text with the new tab's description rather than appending to it.
    ShowStatus(TabDescription(SSTab1.Tab()), false, CRLF);
    lblSDFprogress.SetCaption("");
}

void MainForm::ShowStatus(const std::string& mes, bool Append, const std::string& sep) {
    // Echo false marks the line as the command's own. Only the message observer writes with echo
    // true.
    Write_Status(mes, Append, sep, false);
}

void MainForm::Write_Status(const std::string& mes, bool Append, const std::string& sep, bool echo) {
    // A replacement, or an append whose separator holds a newline, starts a new line. Only such
    // lines are remembered for the duplicate test.
    const bool line = !Append || sep.find('\n') != std::string::npos;
    // Example: a command shows "File not found" (echo false), then its stop box sends the same
    // text (echo true). The second write is dropped and status_last_ is cleared, so a third
    // identical line would show.
    if (Append && line && !mes.empty() && status_last_.set && status_last_.text == mes &&
        status_last_.echo != echo) {
        const std::string& have = Status.Text();
        // Confirms that the remembered line is still the tail of the box; a cleared or otherwise
        // changed box lets the line through.
        if (have == mes || have.ends_with(sep + mes)) {
            // One event: a box and its command said the same line.
            status_last_ = {};
            return;
        }
    }
    // An append on the same line, with no newline in sep, forgets the remembered line.
    status_last_ = line ? StatusLine{mes, echo, true} : StatusLine{};
    if (!Append) {
        Status.SetText(mes);
    } else if (Status.Text().size() > kStatusLimit) {
        // The trim runs before the new message is added, so a single message can still carry the
        // box past the limit.
        Status.SetText(LastChars(Status.Text(), kStatusKeep) + sep + mes);
    } else {
        // Only what is added goes to the box, so a long run of lines costs
        // no more per line than a short one.
        Status.AppendText(sep + mes);
    }
    // Moving the caret to the end scrolls to the newest line; Refresh paints it during a long
    // command.
    Status.SetSelStart(static_cast<int>(Status.Text().size()));
    Status.Refresh();
}

// Frame buttons.

void MainForm::cmdClearStatus_Click() {
    // status_last_ is kept, but Write_Status also checks the box's text, so a cleared box never
    // loses a line.
    Status.SetText("");
}

void MainForm::cmdReadMe_Click() {
    // Opens the readme only when Help_File_Found accepts its path.
    if (Help_File_Found(AppFolder + "readme.txt")) Shell_Command("Notepad", AppFolder + "readme.txt", vbNormalFocus);
}

void MainForm::cmdAbout_Click() {
    ui::MsgBox(std::string("Tessawin Version ") + VersionText() + CRLF + CRLF +
                   "This application processes data of the Vorquist collision records system (VRQ)" + CRLF +
                   "and of the Hemzolar highway location inventory (HMZ).",
               ui::vbOKOnly);
}

void MainForm::cmdTest_Click() {
    // developer_test is empty unless it is set, in which case the button does nothing.
    if (developer_test) developer_test();
}

void MainForm::untest() {
    Scan_Init();
    Set_CSV_Quote("'");
    Set_CSV_Separator(",");
    std::vector<std::string> fields(11);
    int16_t n = 0;
    CSV_Split("one,'a,b,c',three,", fields, n, false);
    CSV_Split("one,'a,b,c',three,", fields, n, true);
}

// Shutdown.

void MainForm::cmdClose_Click() {
    settings::StoreError why;
    // A failed save leaves the choice to Close_Without_Saving; a false answer keeps the window
    // open.
    if (!Save_Settings(why)) {
        if (!Close_Without_Saving(why)) return;
    }
    // Unload goes on to Form_Unload, which may still cancel the close.
    Unload();
}

void MainForm::Form_Unload(int16_t& Cancel) {
    // If either form is open and refuses to unload, this form stays open too.
    for (const char* name : {"frmShortSections", "frmSDF_KML"}) {
        if (Form_Index(name) >= 0) {
            // kept open because its inputs could not be saved: so is this one
            if (ui::Form* f = ui::FindForm(name); f && !f->Unload()) {
                Cancel = 1;
                return;
            }
        }
    }
    // The hooks are removed before the process ends, so nothing writes to a window that has gone.
    tessawin::SetStatusWriter(nullptr);
    ui::SetMessageObserver(nullptr);
    db::set_wait_notice(nullptr);
    shell::SetWaitStep(nullptr);
    // In development mode the process is left running.
    if (!DevMode && end_process_slot()) end_process_slot()();
}

// Input checks.

bool MainForm::GetFileName(ui::TextBox& txtFolder, ui::TextBox& txtFile, std::string& folder, std::string& file,
                           std::string& fullname) {
    // Folder and file are trimmed differently: the folder through Typed_Path, the file of spaces
    // only.
    folder = Typed_Path(txtFolder.Text());
    file = TrimSpaces(txtFile.Text());
    if (folder.empty()) {
        ui::MsgBox("Enter an input folder", ui::vbExclamation);
        txtFolder.SetFocus();
        return false;
    }
    if (file.empty()) {
        ui::MsgBox("Enter an input file", ui::vbExclamation);
        txtFile.SetFocus();
        return false;
    }
    if (!Full_Name_Or_Refuse(folder, txtFolder, "folder")) return false;
    if (!FolderExists(folder)) {
        ui::MsgBox("Folder: " + folder + CRLF + FolderNotFoundWords(folder), ui::vbExclamation);
        txtFolder.SetFocus();
        return false;
    }
    // AddBackslash makes sure one separator joins the folder and the file name.
    fullname = AddBackslash(folder) + file;
    if (FileExists(fullname)) return true;
    ui::MsgBox("File: " + fullname + CRLF + NotFoundWords(fullname), ui::vbExclamation);
    txtFile.SetFocus();
    return false;
}

bool MainForm::GetCDEfilename() {
    // Fills cde_folder, cde_file and cde_fullname, which SameFolderOrConfirmed and
    // Check_outCDE_file read later, so it has to run before them.
    return GetFileName(CDE_folder, CDE_file, cde_folder, cde_file, cde_fullname);
}

bool MainForm::Check_OutFolder(std::string& OutFolder) {
    OutFolder = Typed_Path(Out_Folder.Text());
    if (OutFolder.empty()) {
        ui::MsgBox("Enter an output folder", ui::vbExclamation);
        Out_Folder.SetFocus();
        return false;
    }
    if (!Full_Name_Or_Refuse(OutFolder, Out_Folder, "folder")) return false;
    // the first-run default is made unasked; a folder typed by hand is offered
    if (Make_Out_Folder_On_First_Use(OutFolder)) return true;
    return Folder_Made_On_Request(OutFolder, Out_Folder);
}

bool SameFolderOrConfirmed(MainForm& form, std::string& out) {
    // Compares against the CDE folder found by the last GetCDEfilename.
    return SameFolderOrConfirmed(form, form.cde_folder, out);
}

bool SameFolderOrConfirmed(MainForm& form, const std::string& inFolder, std::string& out) {
    if (!form.Check_OutFolder(out)) return false;
    // An ASCII case-insensitive comparison with a trailing separator added to both, so "C:\Out"
    // and "c:\out\" count as the same folder.
    if (text::ascii_upper_case(AddBackslash(out)) != text::ascii_upper_case(AddBackslash(inFolder))) {
        if (ui::MsgBox("The output folder is not the same as the input folder.", ui::vbOKCancel + ui::vbExclamation,
                       "Warning") == ui::vbCancel)
            return false;
    }
    return true;
}

// versionValid gives nullopt when the test itself could not be made. The check then ends here
// without a message of its own.
bool Check_outCDE_file(MainForm& form, const std::string& versionPrompt,
                       const std::function<std::optional<bool>(const std::string&)>& versionValid, std::string& outFull,
                       std::string& version) {
    const std::string name = text::trim_blanks(form.outCDE_file.Text());
    if (name.empty()) {
        ui::MsgBox("Specify the name of the output CDE csv file.  (It will go into the output folder.)",
                   ui::vbExclamation);
        form.outCDE_file.SetFocus();
        return false;
    }
    // Any folder part in the name is refused, even one that names the output folder.
    if (!FolderPart(name).empty()) {
        ui::MsgBox("No path allowed on the output CDE csv file.  (It will go into the specified output folder.)",
                   ui::vbExclamation);
        form.outCDE_file.SetFocus();
        return false;
    }
    std::string out;
    if (!form.Check_OutFolder(out)) return false;
    // "added.txt" becomes "<out>\added.csv", and "CDE_sample_added" gets ".csv" appended.
    outFull = AddBackslash(out) + RemoveExtension(name) + ".csv";
    version = text::trim_blanks(form.CDE_HMZversion.Text());
    if (version.empty()) {
        ui::MsgBox(versionPrompt, ui::vbExclamation, "Tessawin");
        form.CDE_HMZversion.SetFocus();
        return false;
    }
    const std::optional<bool> valid = versionValid(version);
    if (!valid) return false;
    if (!*valid) {
        ui::MsgBox(
            "HMZ version " + version + " is not a valid HMZ version (i.e. is not in the SegAllVersions database).",
            ui::vbExclamation, "Tessawin");
        form.CDE_HMZversion.SetFocus();
        return false;
    }
    // Uses cde_fullname from an earlier GetCDEfilename.
    if (SameFile(outFull, form.cde_fullname)) {
        ui::MsgBox("The output file " + outFull + CRLF + "is the input CDE file itself.", ui::vbExclamation);
        form.outCDE_file.SetFocus();
        return false;
    }
    // asked last, after every other check; the new file replaces the old one
    // only once it is complete
    if (FileExists(outFull) && ui::MsgBox("File " + outFull + " exists.  Do you want to replace it?",
                                          ui::vbOKCancel + ui::vbQuestion) == ui::vbCancel) {
        form.outCDE_file.SetFocus();
        return false;
    }
    return true;
}

// Gives true when there is no file or it was deleted, and false on Cancel or on any failure to
// delete.
bool MainForm::Confirm_Delete_File(const std::string& FileName, bool Ask) {
    if (!FileExists(FileName)) return true;
    if (Ask) {
        const ui::MsgBoxResult answer =
            ui::MsgBox("File " + FileName + CRLF + "already exists." + CRLF + CRLF + "OK to delete it?",
                       ui::vbOKCancel + ui::vbExclamation, "Delete/Replace File?");
        if (answer == ui::vbCancel) return false;
    }
    // A read-only file and one another program holds stay, as on Windows,
    // where the deletion of either is refused.
    tessawin::ErrorInfo err;
    if (FileReadOnly(FileName)) {
        // A read-only file is not removed at all; it gets a fixed error number and text instead.
        err = {75, "Path/File access error"};
    } else if (FileStatus(FileName) == 1) {
        err = tessawin::ErrorFromErrno(EACCES);
    } else if (std::remove(FileName.c_str()) == 0) {
        ShowStatus("Deleted file " + FileName, true, CRLF);
        return true;
    } else {
        // errno is read directly after the failed remove, before any other call can change it.
        err = tessawin::ErrorFromErrno(errno);
    }
    ui::MsgBox("Error " + std::to_string(err.number) + " occurred when trying to delete file" + CRLF + CRLF + FileName +
                   CRLF + CRLF + err.description + CRLF + CRLF + "The file may be in use by another process" + CRLF +
                   "If so, close it, then retry the Dravnor operation.",
               ui::vbExclamation, "Delete Error");
    return false;
}

// Browse buttons.

void MainForm::cmdCDEBrowse_Click() {
    // SelFileFilter is shared by all the browse buttons, so each one sets its own filter before
    // calling SelectPathFile.
    SelFileFilter = "CSV files|*.csv";
    SelectPathFile(CDE_folder, CDE_file, "Collision Data Extract csv file", "Read");
}

void MainForm::cmdBrowseSDF_Click() {
    std::string chosen;
    if (!GetFileFn(Typed_Path(CDE_SDF_file.Text()), "Section Definition File", CDE_folder.Text(), "Read", chosen))
        return;
    // A file chosen in the CDE folder is stored as a bare name, and a file elsewhere keeps its
    // full path.
    const bool in_cde_folder = text::ascii_upper_case(AddBackslash(FolderPart(chosen))) ==
                               text::ascii_upper_case(AddBackslash(Typed_Path(CDE_folder.Text())));
    CDE_SDF_file.SetText(in_cde_folder ? FileNamePart(chosen) : chosen);
}

void MainForm::cmdDetailBrowse_Click() {
    SelFileFilter = "RTF files|*.rtf";
    SelectPathFile(Detail_Folder, Detail_File, "Detail Report RTF file", "Read");
}

void MainForm::cmdCLRbrowse_Click() {
    SelFileFilter = "CSV files|*.csv";
    SelectPathFile(CLR_Folder, CLR_File, "Class-Rate csv file", "Read");
}

void MainForm::cmdSSAbrowse_Click() {
    SelFileFilter = "CSV files|*.csv";
    SelectPathFile(SSA_Folder, SSA_File, "Specified Section Analysis csv file", "Read");
}

void MainForm::cmdSDFbrowse_Click() {
    SelFileFilter = "CSV files|*.csv";
    SelectPathFile(SDF_folder, SDF_file, "Section Definition csv file", "Read");
}
