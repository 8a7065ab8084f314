#include "inventory/frmHemzshiftExcel.h"

#include <cfloat>
#include <cmath>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/DataFolders.h"
#include "common/DecimalFormat.h"
#include "common/Excel_Util.h"
#include "common/HMZ_util_noDB.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_Dates.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hemzshifts8.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

namespace {

bool numeric(const std::string& text) {
    double v = 0;
    return decimal::ParseDouble(text, v);
}

// Serial days of 1900-01-01 and 9999-12-31.
constexpr double kFirstSerial = 1;
constexpr double kLastSerial = 2958465;

bool serial_date(double serial, std::string& Normal) {
    if (!(serial >= kFirstSerial && serial < kLastSerial + 1)) return false;
    office::CellValue d;
    d.kind = office::CellValue::Date;
    d.number = std::floor(serial);
    Normal = d.ToText().substr(0, 10);
    return true;
}

}  // namespace

bool Cell_Date(const office::CellValue& v, std::string& Normal) {
    Normal.clear();
    switch (v.kind) {
        case office::CellValue::Date:
        case office::CellValue::Number:
            return serial_date(v.number, Normal);
        case office::CellValue::Text: {
            const std::string t = TrimSpaces(v.text);
            if (t.empty()) return false;
            if (Normal_HMZ_Date(t, Normal)) return !Normal.empty();
            double serial = 0;
            return decimal::ParseDouble(t, serial) && serial == std::floor(serial) && serial_date(serial, Normal);
        }
        default:
            return false;
    }
}

frmHemzshiftExcel& The_frmHemzshiftExcel() {
    static frmHemzshiftExcel form;
    return form;
}

frmHemzshiftExcel::frmHemzshiftExcel()
    : WorksheetForm("frmHemzshiftExcel", "HMZ Version Transforms in Excel", "frmHemzshiftExcel") {
    Layout();
    Attach_Common(cmdClose, cmdCancel);
    cmdTransform.OnClick = [this] { cmdTransform_Click(); };
}

void frmHemzshiftExcel::Layout() {
    Layout_Workbook_Frame(
        10200, "One or Two HMZ locations can be transformed in each Excel row.  Leave Seg 2 blank to do just one.");

    fraDate.SetCaption("Date of the source locations");
    fraDate.Move(240, 2280, 9000, 1380);
    optLatestDate.SetCaption("Use last effective date for each segment");
    optLatestDate.Move(180, 300, 8600, 300);
    optUseDate.SetCaption("Use Date:");
    optUseDate.Move(180, 630, 2600, 300);
    txtOldHMZ_date.Move(2900, 615, 1400, 315);
    txtOldHMZ_date.SetToolTipText("1980-01-01 is the oldest date allowed");
    lblOldDate.SetCaption("(yyyy-mm-dd)");
    lblOldDate.Move(4400, 660, 2000, 255);
    optDateFromExcel.SetCaption("Use dates in excel column:");
    optDateFromExcel.Move(180, 960, 2600, 300);
    txtDateCol.Move(2900, 945, 700, 315);
    lblDateCol.SetCaption("(Blank for latest effective date.)");
    lblDateCol.Move(3700, 990, 4000, 255);

    Layout_Input_Row(lblTarget, "Target HMZ Version:", txtTarget_HMZversion, 3780, 1200);
    txtTarget_HMZversion.SetToolTipText("yyyymm; blank or latest for the latest version available");
    Layout_Input_Row(lblNdp, "# Decimal Places:", txtTarget_ndp, 4200, 450);
    Layout_Input_Row(lblFirstRow, "First Row:", txtFirstRow, 4620, 900);
    Layout_Input_Row(lblLastRow, "Last Row:", txtLastRow, 5040, 900);
    txtLastRow.SetToolTipText("Leave blank for end of data");

    Layout_Column_Grid(5520, lblColumns, {&lblSrcSeg, &lblSrcKm, &lblTgtSeg, &lblTgtKm}, 1100, lblLocn1,
                       {&txtColSrcSeg1, &txtColSrcKm1, &txtColTgtSeg1, &txtColTgtKm1}, lblLocn2,
                       {&txtColSrcSeg2, &txtColSrcKm2, &txtColTgtSeg2, &txtColTgtKm2});
    lblSrcSeg.SetCaption("Src Seg");
    lblSrcKm.SetCaption("Src Km");
    lblTgtSeg.SetCaption("Tgt Seg");
    lblTgtKm.SetCaption("Tgt Km");
    lblColours.SetCaption(
        "Pink output means transformations were done.  BAD: the source location is not valid.  "
        "OFF: the location is not in the target version.");
    lblColours.Move(240, 7020, 9000, 510);

    cmdTransform.SetCaption("Transform");
    cmdTransform.SetToolTipText("Do the HMZ Transformation in the Excel worksheet");
    const int buttons = Layout_Run_Status(7620);
    cmdTransform.Move(240, buttons, 1800, 420);
    Layout_Close_Buttons(cmdClose, cmdCancel, buttons);
}

void frmHemzshiftExcel::Form_Load() {
    // First run: the sample workbook's columns (source in A:B and F:G, the
    // date in C, targets in D:E and H:I), in a copy of the user's own.
    Restore_Inputs({{"txtExcelFileName", Sample_Working_Copy_Name("HMZ_Transforms_sample.xlsx")},
                    {"txtWorksheet", "Locations"},
                    {"optDateFromExcel", "True"},
                    {"txtDateCol", "C"},
                    {"txtTarget_ndp", "2"},
                    {"txtFirstRow", "2"},
                    {"txtColSrcSeg1", "A"},
                    {"txtColSrcKm1", "B"},
                    {"txtColTgtSeg1", "D"},
                    {"txtColTgtKm1", "E"},
                    {"txtColSrcSeg2", "F"},
                    {"txtColSrcKm2", "G"},
                    {"txtColTgtSeg2", "H"},
                    {"txtColTgtKm2", "I"}});
    if (!optLatestDate.Value() && !optUseDate.Value() && !optDateFromExcel.Value()) optLatestDate.SetValue(true);
    if (txtTarget_HMZversion.Text().empty()) txtTarget_HMZversion.SetText(TheMainForm().txtHMZ_HMZversion.Text());
}

bool frmHemzshiftExcel::Validate_Inputs() {
    Clear_Inputs();
    target_.clear();
    lastTarget_.clear();
    useDate_.clear();
    dateCol_ = 0;
    colSrcSeg1_ = colSrcKm1_ = colTgtSeg1_ = colTgtKm1_ = 0;
    colSrcSeg2_ = colSrcKm2_ = colTgtSeg2_ = colTgtKm2_ = 0;

    if (!Check_Workbook_Choice()) return false;
    if (optUseDate.Value()) {
        // Passed on as "yyyy-mm-dd": the library compares date texts.
        if (!Normal_HMZ_Date(txtOldHMZ_date.Text(), useDate_) || useDate_.empty()) {
            Refuse_Input("Invalid date.  Enter a date in yyyy-mm-dd format", txtOldHMZ_date);
            return false;
        }
        if (useDate_ < "1980-01-01") {
            Refuse_Input("Date must be >= 1980-01-01", txtOldHMZ_date);
            return false;
        }
    }
    if (optDateFromExcel.Value() && !Check_ColNumber(txtDateCol, true, dateCol_)) return false;
    const std::string t = text::ascii_lower_case(TrimSpaces(txtTarget_HMZversion.Text()));
    if (!t.empty() && t != "latest") {
        target_ = Check_HMZ_Version_Text(txtTarget_HMZversion);
        if (target_.empty()) return false;
        target_ = target_.substr(0, 6);
    }
    if (!Check_Km_Ndp(txtTarget_ndp, ndp_)) return false;
    if (!Check_Rows(txtFirstRow, txtLastRow, firstRow_, lastRow_)) return false;
    return Check_Location_Columns(
        {txtColSrcSeg1, txtColSrcKm1, txtColTgtSeg1, txtColTgtKm1, colSrcSeg1_, colSrcKm1_, colTgtSeg1_, colTgtKm1_},
        {txtColSrcSeg2, txtColSrcKm2, txtColTgtSeg2, txtColTgtKm2, colSrcSeg2_, colSrcKm2_, colTgtSeg2_, colTgtKm2_});
}

void frmHemzshiftExcel::Row_Transform(int16_t row, int16_t colSrcSeg, int16_t colSrcKm, int16_t colTgtSeg,
                                      int16_t colTgtKm) {
    office::Worksheet& ws = *ws_;
    std::string outSeg;
    float outKm = -1;
    int32_t steps = 0;
    bool kmBlank = false;

    if (!XL_CellIsEmpty(ws.Cells(row, colSrcSeg))) {
        std::string seg = XL_CellText(ws.Cells(row, colSrcSeg));
        if (!numeric(seg)) {
            outSeg = seg;
            outKm = -1;
        } else {
            try {
                seg = Cell_Segment(ws.Cells(row, colSrcSeg).Value());
            } catch (const office::Error&) {
            }
            Pad_Seg4_0(seg);
            float km = 0.1f;
            const std::string kmText = XL_CellText(ws.Cells(row, colSrcKm));
            double k = 0;
            if (text::ascii_lower_case(kmText) == "end") {
                km = SAV_Length_at_Date(seg, "", ndp_);
            } else if (kmText.empty() || !decimal::ParseDouble(kmText, k) || !(std::fabs(k) <= FLT_MAX)) {
                kmBlank = true;
                if (!numfield::Bare(kmText).empty()) unread_.Add(Cell_Place(row, colSrcKm), kmText);
            } else {
                km = static_cast<float>(k);
                if (km > 0.11f) {
                    // Snapped to the end only when the segment's length is known.
                    const float L = SAV_Length_at_Date(seg, "", ndp_);
                    if (L > 0 && km > L && km - L < 0.2f) km = L;
                }
            }

            std::string date;
            if (optUseDate.Value()) {
                date = useDate_;
            } else if (optDateFromExcel.Value()) {
                const office::Range cell = ws.Cells(row, dateCol_);
                if (!XL_CellIsEmpty(cell)) {
                    const std::string where = std::to_string(row) + "," + std::to_string(dateCol_);
                    bool good = false;
                    try {
                        good = Cell_Date(cell.Value(), date);
                    } catch (const office::Error&) {
                    }
                    if (!good) {
                        ui::MsgBox("Invalid date at cell " + where + ". Aborting.", ui::vbExclamation, "Error");
                        SDF_Cancel = true;
                        return;
                    }
                    if (date < "1980-01-01") {
                        ui::MsgBox("Date invalid or earlier than 1980-01-01 in cell " + where + ". Aborting.",
                                   ui::vbExclamation, "Error");
                        SDF_Cancel = true;
                        return;
                    }
                }
            }
            if (date.empty() && seg == "0550") date = "2011-01-01";

            bool obs = false, split = false;
            std::string checkVersion;
            if (!target_.empty()) {
                Hemzshift_ToVersion(date, seg, " ", km, target_, outSeg, outKm, obs, steps, split);
                checkVersion = target_;
            } else {
                Hemzshift_Translate(date, seg, " ", km, outSeg, outKm, obs, steps, split);
                checkVersion = lastTarget_;
            }
            if (steps == 0) {
                int32_t status = 0;
                Hemzshift_CheckLocn(checkVersion, outSeg, outKm, status);
                if (status < 0) {
                    outSeg = "BAD";
                    outKm = static_cast<float>(status);
                }
            }
        }
    }

    office::Range segCell = ws.Cells(row, colTgtSeg);
    office::Range kmCell = ws.Cells(row, colTgtKm);
    if (outSeg.empty())
        segCell.ClearContents();
    else
        segCell.SetValue(outSeg);
    if (outKm == -1.0f || kmBlank)
        kmCell.ClearContents();
    else
        kmCell.SetValue(Format_Km2(outKm));

    const std::string head = outSeg.substr(0, 3);
    const bool bad = head == "ERR" || head == "BAD";
    if (steps < 1) {
        segCell.SetColorIndex(bad ? 45 : 0);
        kmCell.SetColorIndex(bad ? 45 : 0);
    } else {
        segCell.SetColorIndex(bad ? 6 : 38);
        kmCell.SetColorIndex(outKm < 0 ? 6 : 38);
    }
}

void frmHemzshiftExcel::cmdTransform_Click() {
    Scan_Init();
    if (!Validate_Inputs()) return;
    if (!HMZ_Open_Database(target_)) return;
    WorksheetRun run;
    if (!Open_Worksheet(run)) return;  // a box has said why
    if (!Find_Last_Row(run, colSrcSeg1_)) return;
    Hemzshift_InitDLL(ndp_, "", Data_Folder(DataKind::Translation));
    if (target_.empty()) Hemzshift_GetLastTarget(lastTarget_);
    SDF_Cancel = false;
    unread_ = {};
    // the dates the rows were read at are part of what the user checks
    const bool done = Run_Rows(run, {colTgtSeg1_, colTgtKm1_, colTgtSeg2_, colTgtKm2_, dateCol_}, [this] {
        Row_Transform(row_, colSrcSeg1_, colSrcKm1_, colTgtSeg1_, colTgtKm1_);
        if (SDF_Cancel) return false;
        if (colSrcSeg2_ > 0) Row_Transform(row_, colSrcSeg2_, colSrcKm2_, colTgtSeg2_, colTgtKm2_);
        return !SDF_Cancel;
    });
    if (!done) return;
    if (SDF_Cancel)
        Show_Run_Status("*** Transform aborted at row " + std::to_string(row_) + " ***", true);
    else
        Show_Run_Status("Finished transforming rows " + std::to_string(firstRow_) + " to " + std::to_string(lastRow_) +
                         " to HMZ version " + (target_.empty() ? lastTarget_ : target_),
                     true);
    if (unread_.count() > 0)
        Show_Run_Status(unread_.Summary("locations were given no target km: their km is not a number"), true);
    run.Finish();
}
