/*
 * Converts between HMZ segment-km locations and latitude-longitude in worksheet rows, one or two
 * locations a row. Each button validates the inputs into member fields and opens the worksheet and
 * the geometry database. It then runs Run_Rows with a row callback that calls Row_SegKm_to_LatLon
 * or Row_LatLon_to_SegKm for each location given. Locations that cannot be converted are skipped
 * and collected in unread_, kmOff_ and noPlace_. Finish_Rows summarises these lists before Finish
 * saves and shows the workbook.
 */
#include "inventory/frmHMZLatLon.h"

#include <cfloat>
#include <cmath>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/DataFolders.h"
#include "common/DecimalFormat.h"
#include "common/HMZ_util_noDB.h"
#include "common/NumberField.h"
#include "inventory/GeoDBmod.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hemzshifts8.h"
#include "inventory/LatLon_to_SegKm.h"
#include "inventory/Locn_LatLon.h"
#include "platform/ui/ui.h"

namespace {

constexpr const char* kSection = "HMZ_LatLon";

// The cell's number, when it holds one a single can carry; false for an
// empty cell, a text that is no number (added to `unread`) and a cell that
// cannot be read.
bool cell_number(office::Worksheet& ws, int32_t row, int32_t col, double& value, numfield::Skipped& unread) {
    // v is declared outside the try, so the catch can still see a text that was read before the
    // conversion threw.
    office::CellValue v;
    try {
        v = ws.Cells(row, col).Value();
        if (v.kind == office::CellValue::Empty) return false;
        if (v.kind == office::CellValue::Text && TrimSpaces(v.text).empty()) return false;
        // A text that is no number throws office::Error here, and the catch adds that text to
        // unread.
        value = v.ToNumber();
        // An infinite or NaN result counts as no number.
        return std::isfinite(value);
    } catch (const office::Error&) {
        if (v.kind == office::CellValue::Text) unread.Add(Cell_Place(row, col), v.text);
        return false;
    }
}

// The km's landmark key (hm or dam) has a whole number of its width.
bool km_key_fits(float km, int16_t ndp) {
    // Scales to hm (ndp 1) or dam (ndp 2) and rounds; the added 0.001 lifts an exact half off the
    // tie, so km 0.25 at ndp 1 gives 3, not 2.
    const long double x = std::nearbyintl(static_cast<long double>(km) * (ndp == 1 ? 10 : 100) + 0.001L);
    // Example: km 3276.8 at ndp 1 gives 32768, beyond the 16-bit range, so the location is
    // skipped.
    return ndp == 1 ? (x >= -32768 && x <= 32767) : (x >= -2147483648.0L && x <= 2147483647.0L);
}

}  // namespace

// One window for the whole program, made on the first call.
frmHMZLatLon& The_frmHMZLatLon() {
    static frmHMZLatLon form;
    return form;
}

frmHMZLatLon::frmHMZLatLon() : WorksheetForm("frmHMZLatLon", "HMZ to/from LatLon in Excel", kSection) {
    Layout();
    Attach_Common(cmdClose, cmdCancel);
    cmdHMZ_version_help.OnClick = [this] { cmdHMZ_version_help_Click(); };
    cmdSegKmtoLatLon.OnClick = [this] { cmdSegKmtoLatLon_Click(); };
    cmdLatLontoSegKm.OnClick = [this] { cmdLatLontoSegKm_Click(); };
}

void frmHMZLatLon::Layout() {
    Layout_Workbook_Frame(8520,
                          "One or Two conversions can be done in each Excel row.  Leave Seg 2 blank to do just one.");

    Layout_Input_Row(lblVersion, "HMZ Version:", txtLL_HMZversion, 2340, 1200);
    cmdHMZ_version_help.SetCaption("?");
    cmdHMZ_version_help.Move(4200, 2325, 375, 345);
    Layout_Input_Row(lblNdp, "# Decimal Places for km output:", txtLL_ndp, 2760, 450);
    Layout_Input_Row(lblRange, "Range (m):", txtLL_Range, 3180, 900);
    txtLL_Range.SetToolTipText("Range for selecting hwy geometry inflection points.");
    Layout_Input_Row(lblFirstRow, "First Row:", txtFirstRow, 3600, 900);
    Layout_Input_Row(lblLastRow, "Last Row:", txtLastRow, 4020, 900);
    txtLastRow.SetToolTipText("Leave blank for end of data");

    Layout_Column_Grid(4500, lblColumns, {&lblSeg, &lblKm, &lblLat, &lblLon}, 1000, lblLocn1,
                       {&txtColSeg1, &txtColKm1, &txtColLat1, &txtColLon1}, lblLocn2,
                       {&txtColSeg2, &txtColKm2, &txtColLat2, &txtColLon2});
    lblSeg.SetCaption("Seg");
    lblKm.SetCaption("Km");
    lblLat.SetCaption("Lat");
    lblLon.SetCaption("Lon");

    cmdSegKmtoLatLon.SetCaption(">>>>");
    cmdSegKmtoLatLon.SetToolTipText("Convert HMZ Segment and Km to Latitude Longitude");
    cmdSegKmtoLatLon.Move(6840, 5040, 1200, 375);
    cmdLatLontoSegKm.SetCaption("<<<<");
    cmdLatLontoSegKm.SetToolTipText("Convert Latitude Longitude to HMZ Segment Km");
    cmdLatLontoSegKm.Move(6840, 5460, 1200, 375);
    // The status lines start at 5940, and the close buttons go below the height they take.
    Layout_Close_Buttons(cmdClose, cmdCancel, Layout_Run_Status(5940));
}

void frmHMZLatLon::Form_Load() {
    // First run: the sample workbook's columns (segment and km in A:B and
    // E:F, latitude and longitude in C:D and G:H), in a copy of the user's own.
    Restore_Inputs({{"txtExcelFileName", Sample_Working_Copy_Name("HMZ_LatLon_sample.xlsx")},
                    {"txtWorksheet", "Locations"},
                    {"txtLL_Range", "200"},
                    {"txtFirstRow", "2"},
                    {"txtColSeg1", "A"},
                    {"txtColKm1", "B"},
                    {"txtColLat1", "C"},
                    {"txtColLon1", "D"},
                    {"txtColSeg2", "E"},
                    {"txtColKm2", "F"},
                    {"txtColLat2", "G"},
                    {"txtColLon2", "H"}});
    MainForm& m = TheMainForm();
    // A version or decimal-places box that is still blank after the restore takes the main
    // window's HMZ values.
    if (txtLL_HMZversion.Text().empty()) txtLL_HMZversion.SetText(m.txtHMZ_HMZversion.Text());
    if (txtLL_ndp.Text().empty()) txtLL_ndp.SetText(m.txtHMZ_NDP.Text());
}

void frmHMZLatLon::cmdHMZ_version_help_Click() {
    ui::MsgBox(std::string("For converting TO Seg-Km, this is the target HMZ version.") + "\r\n\r\n" +
                   "For convting FROM Seg-Km, this is the HMZ version of the source Seg-Kms." + "\r\n" +
                   "If the HMZ version of the source Seg-Kms is unknown, or is mixed, first use " +
                   "the 'HMZ Transforms in Excel' function (on the HMZ tab) to transfrom all " +
                   "Seg-Kms to a recent HMZ version.",
               ui::vbInformation, "HMZ Version");
}

bool frmHMZLatLon::Validate_Inputs() {
    // Every field is reset first, so a check that fails leaves no value from an earlier click.
    Clear_Inputs();
    version_.clear();
    colSeg1_ = colKm1_ = colLat1_ = colLon1_ = 0;
    colSeg2_ = colKm2_ = colLat2_ = colLon2_ = 0;
    range_ = 0;

    if (!Check_Workbook_Choice()) return false;
    version_ = Check_HMZ_Version_Text(txtLL_HMZversion);
    if (version_.empty()) return false;
    // Only the first six characters are kept; Row_LatLon_to_SegKm compares them with
    // GeoDB_HMZversion.
    version_ = version_.substr(0, 6);
    if (!Check_Km_Ndp(txtLL_ndp, ndp_)) return false;
    if (!Check_Rows(txtFirstRow, txtLastRow, firstRow_, lastRow_)) return false;

    if (!Check_Location_Columns({txtColSeg1, txtColKm1, txtColLat1, txtColLon1, colSeg1_, colKm1_, colLat1_, colLon1_},
                                {txtColSeg2, txtColKm2, txtColLat2, txtColLon2, colSeg2_, colKm2_, colLat2_, colLon2_}))
        return false;
    double range = 0;
    // A range that does not parse, or is beyond 32 bits, stays 0. Example: "199.6" gives 200.
    if (decimal::ParseDouble(txtLL_Range.Text(), range) && std::fabs(range) < 2147483647.0)
        range_ = static_cast<int32_t>(std::nearbyint(range));
    return true;
}

void frmHMZLatLon::Row_SegKm_to_LatLon(int16_t row, int16_t colSeg, int16_t colKm, int16_t colLat, int16_t colLon) {
    office::Worksheet& ws = *ws_;
    std::string seg;
    try {
        // A segment cell that cannot be read or is blank skips the location silently.
        seg = Cell_Segment(ws.Cells(row, colSeg).Value());
    } catch (const office::Error&) {
        return;
    }
    if (seg.empty()) return;
    // A blank km is no km 0.
    double k = 0;
    // A blank or unread km skips the location, and so does a km beyond the float range, so the
    // cast below cannot overflow.
    if (!cell_number(ws, row, colKm, k, unread_) || !(std::fabs(k) <= FLT_MAX)) return;
    const float km = static_cast<float>(k);
    float length = 0;
    // A km off its segment is recorded with the segment length, and its cells stay as they were.
    if (LL_Km_Off_Segment(seg, km, length)) {
        kmOff_.Add(Cell_Place(row, colKm), seg, decimal::General15(k), length);
        return;
    }
    if (!km_key_fits(km, ndp_)) return;
    double lat = 0, lon = 0;
    int16_t src = 0;
    GetLocnLatLon_Km(seg, km, lat, lon, src);
    // Only a positive latitude is written; otherwise the row keeps its old values.
    if (lat > 0) {
        ws.Cells(row, colLat).SetValue(Format_Coord(lat));
        ws.Cells(row, colLon).SetValue(Format_Coord(lon));
    }
}

void frmHMZLatLon::Row_LatLon_to_SegKm(int16_t row, int16_t colSeg, int16_t colKm, int16_t colLat, int16_t colLon) {
    office::Worksheet& ws = *ws_;
    double lat = 0, lon = 0;
    // The latitude is read first, so a bad latitude skips the read of the longitude.
    if (!cell_number(ws, row, colLat, lat, unread_) || !cell_number(ws, row, colLon, lon, unread_)) return;
    // A pair that place::Fault rejects is recorded by row and left unconverted.
    if (const std::string fault = place::Fault(lat, lon); !fault.empty()) {
        noPlace_.Add("row " + std::to_string(row), fault);
        return;
    }
    int16_t n = 0;
    std::string seg;
    float km = -1;
    int32_t dist = 0;
    Closest_HMZ_Locn(lat, lon, range_, n, seg, km, dist);
    // An n of 0 leaves the segment and km cells unchanged.
    if (n == 0) return;
    // When the target version is not the geometry's version, a location with a negative check
    // status is moved to version_ by Hemzshift_ToVersion.
    if (version_ != GeoDB_HMZversion) {
        int32_t status = 0;
        Hemzshift_CheckLocn(version_, seg, km, status);
        if (status < 0) {
            std::string s;
            float k = 0;
            bool obs = false, split = false;
            int32_t steps = 0;
            Hemzshift_ToVersion("", seg, " ", km, version_, s, k, obs, steps, split);
            seg = s;
            km = k;
        }
    }
    ws.Cells(row, colSeg).SetText(seg);  // a segment code keeps its leading zeros
    ws.Cells(row, colKm).SetValue(ndp_ == 1 ? Format_Km1(km) : Format_Km2(km));
}

bool frmHMZLatLon::Open_Geometry(WorksheetRun& run) {
    // When the geometry database does not open, the run is abandoned so the spreadsheet is let go
    // of.
    GeoDB_Init("TRgeo", 0);
    if (GeoDB_db.is_open()) return true;
    Abandon_Run(run);
    return false;
}

void frmHMZLatLon::Finish_Rows(WorksheetRun& run) {
    // Replaces the status line, then appends one line for each list that is not empty.
    Show_Run_Status("Finished processing rows " + std::to_string(firstRow_) + " to " + std::to_string(lastRow_), false);
    if (unread_.count() > 0)
        Show_Run_Status(unread_.Summary("locations were left unconverted: a cell that should hold a number does not"),
                        true);
    if (kmOff_.count() > 0)
        Show_Run_Status(kmOff_.Summary("locations were left unconverted: the km is off its segment"), true);
    if (noPlace_.count() > 0)
        Show_Run_Status(noPlace_.Summary("locations were left unconverted: the Lat and Lon are no place"), true);
    // Finish runs after the summaries, so its line naming the workbook written comes below them.
    run.Finish();
}

void frmHMZLatLon::cmdSegKmtoLatLon_Click() {
    if (!Validate_Inputs()) return;
    // The HMZ database opens before the workbook, so a failure there opens no spreadsheet.
    if (!HMZ_Open_Database(version_)) return;
    WorksheetRun run;
    if (!Open_Worksheet(run) || !Find_Last_Row(run, colSeg1_) || !Open_Geometry(run)) return;
    Init_LocnLatLon(version_, ndp_, -1, 0);
    // The window persists between clicks, so the lists are emptied for each run.
    unread_ = {};
    kmOff_ = {};
    noPlace_ = {};
    // The written latitude and longitude columns are fitted; those of an absent second location
    // are 0 and skipped.
    const bool done = Run_Rows(run, {colLat1_, colLon1_, colLat2_, colLon2_}, [this] {
        Row_SegKm_to_LatLon(row_, colSeg1_, colKm1_, colLat1_, colLon1_);
        // The second location runs only when its segment column was given.
        if (colSeg2_ > 0) Row_SegKm_to_LatLon(row_, colSeg2_, colKm2_, colLat2_, colLon2_);
        return true;
    });
    if (done) Finish_Rows(run);
}

void frmHMZLatLon::cmdLatLontoSegKm_Click() {
    if (!Validate_Inputs()) return;
    // Only this direction needs a range; a blank or unparsed range arrives here as 0.
    if (range_ <= 0) {
        Refuse_Input(
            "Enter a range in metres to define how far from a LatLon to look for HMZ segment centreline "
            "inflection points.",
            txtLL_Range);
        return;
    }
    WorksheetRun run;
    if (!Open_Worksheet(run) || !Open_Geometry(run)) return;
    // Set up before the rows, since Row_LatLon_to_SegKm may shift locations to version_.
    Hemzshift_InitDLL(ndp_, "", Data_Folder(DataKind::Translation));
    // The data ends where the first latitude column does.
    if (!Find_Last_Row(run, colLat1_)) return;
    unread_ = {};
    kmOff_ = {};
    noPlace_ = {};
    // Here the segment and km columns are the ones written, so they are the ones fitted.
    const bool done = Run_Rows(run, {colSeg1_, colKm1_, colSeg2_, colKm2_}, [this] {
        Row_LatLon_to_SegKm(row_, colSeg1_, colKm1_, colLat1_, colLon1_);
        if (colLat2_ > 0) Row_LatLon_to_SegKm(row_, colSeg2_, colKm2_, colLat2_, colLon2_);
        return true;
    });
    if (done) Finish_Rows(run);
}
