// The program: the main window in the Qt backend's event loop.
#include <QGuiApplication>
#include <QIcon>
#include <filesystem>
#include <iostream>

#include "app/CommandLine.h"
#include "app/MainForm.h"
#include "app/Subsystems.h"
#include "platform/qt/QtApp.h"
#include "platform/shell/shell.h"

namespace {

// The desktop's icon theme first (an installed program), else the copy in
// the program folder beside the executable.
void Set_Window_Icon() {
    const std::filesystem::path beside = std::filesystem::path(shell::ExecutablePath()).parent_path() / "tessawin.png";
    QGuiApplication::setWindowIcon(QIcon::fromTheme("tessawin", QIcon(QString::fromStdString(beside.string()))));
    QGuiApplication::setDesktopFileName("tessawin");
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto rc = Handle_Command_Line(argc, argv, std::cout, std::cerr)) return *rc;
    // The event loop ends when the main window unloads, and returning from
    // here ends the process.
    MainForm::SetEndProcess(nullptr);
    return tw_qt::RunApplication(argc, argv, []() -> ui::Form& {
        MainForm& form = TheMainForm();
        Inventory_Attach(form);
        Collisions_Attach(form);
        SDF_Attach(form);
        Mapping_Attach(form);
        Sections_Attach(form);
        Set_Window_Icon();
        return form;
    });
}
