/*
 * Carries one worksheet run from opening to its end. Open fills Ws and app_ through
 * XL_GetWorksheet. BeginRows marks the rows begun and makes the application visible but not
 * interactive. Finish or Abandon then lets go of it. Both end steps move app_ out first, so a
 * second call, or the destructor after either one, finds app_ empty and does nothing. The
 * destructor picks Finish once BeginRows has run and Abandon before that.
 */
#include "inventory/Worksheet_Run.h"

#include <cmath>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Excel_Util.h"
#include "common/HMZ_util_noDB.h"
#include "platform/ui/ui.h"

WorksheetRun::~WorksheetRun() {
    // An empty app_ means Open failed or Finish or Abandon has already run.
    if (!app_) return;
    if (rows_begun_)
        Finish();
    else
        Abandon();
}

bool WorksheetRun::Open(const std::string& file, const std::string& sheet) {
    // The sheet name "active" marks the run as attached, so Abandon calls Release on it instead of
    // Quit.
    attached_ = sheet == "active";
    try {
        XL_GetWorksheet(file, sheet, app_, Ws);
    } catch (const office::Error& e) {
        // Both handles are cleared so that the destructor has nothing left to end.
        app_ = nullptr;
        Ws = nullptr;
        ui::MsgBox("Cannot read the Excel file " + file + "\r\n" + e.description(), ui::vbExclamation,
                   ui::kProgramTitle);
        return false;
    }
    // A missing worksheet with no exception clears app_ as well, so the destructor skips it.
    if (!Ws) app_ = nullptr;
    return Ws != nullptr;
}

void WorksheetRun::BeginRows() {
    rows_begun_ = true;
    app_->SetWindowState(office::xlNormal);
    app_->SetVisible(true);
    app_->SetInteractive(false);
}

void WorksheetRun::Finish() {
    if (!app_) return;
    office::ApplicationRef app = std::move(app_);
    office::WorksheetRef ws = std::move(Ws);
    try {
        // the file a changed workbook is saved in place to
        std::string changed;
        // Only an unsaved workbook gets its columns widened and its name kept for the status line;
        // a fit column of 0 is skipped.
        if (office::WorkbookRef book = ws ? ws->Parent() : nullptr; book && !book->Saved()) {
            for (int32_t c : FitColumns)
                if (c > 0) ws->WidenColumnToFit(c, FitFirstRow, FitLastRow);
            changed = book->FullName();
        }
        ws = nullptr;
        app->SetInteractive(true);
        // Messages go to the run's Status callback as appended lines, or to the main window when
        // no callback is set.
        auto status = [this](const std::string& mes) {
            if (Status)
                Status(mes, true);
            else
                TheMainForm().ShowStatus(mes, true);
        };
        try {
            app->Release();
        } catch (const office::NotShown& e) {
            // saved well; only showing it failed, which the status says
            if (!changed.empty()) status("Workbook written to " + changed);
            status(e.description());
            return;
        }
        if (!changed.empty()) status("Workbook written to " + changed);
    } catch (const std::exception& e) {
        ui::MsgBox(std::string("The Excel workbook could not be saved or shown:\r\n") + e.what(), ui::vbExclamation,
                   ui::kProgramTitle);
    }
}

void WorksheetRun::Abandon() {
    if (!app_) return;
    office::ApplicationRef app = std::move(app_);
    Ws = nullptr;
    try {
        if (attached_)
            app->Release();
        else
            app->Quit();
    } catch (const std::exception&) {
        // nothing was changed; there is nothing to report
    }
}

std::string Cell_Segment(const office::CellValue& v) {
    // Example: the number 10 gives "10", padded to "0010"; 10.5 or 12345 take the text path
    // instead.
    if (v.kind == office::CellValue::Number && v.number >= 0 && v.number < 10000 && v.number == std::floor(v.number)) {
        std::string code = std::to_string(static_cast<int>(v.number));
        return std::string(4 - code.size(), '0') + code;
    }
    return Pad_Code4(TrimSpaces(v.ToText()));
}

void Show_Row_Error(int32_t row, const std::exception& e) {
    ui::MsgBox("Error at Excel row " + std::to_string(row) + ":\r\n" + e.what(), ui::vbExclamation, ui::kProgramTitle);
}
