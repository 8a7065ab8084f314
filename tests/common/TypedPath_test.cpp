#include "common/TypedPath.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "tests/support/headless.h"
#include "tests/support/scoped_env.h"

namespace {

class TypedPathTest : public testsupport::HeadlessTest {
protected:
    testsupport::ScopedEnv home_{"HOME"};
};

// "~" means the home only alone or before a "/"; anything else is as typed.
TEST_F(TypedPathTest, TheHomesNamesAndOthersAsTyped) {
    home_.Set("/home/analyst/");
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {
        {"~/Tessawin/output", "/home/analyst/Tessawin/output"},
        {"  ~/Tessawin/output/  ", "/home/analyst/Tessawin/output/"},
        {"~", "/home/analyst/"},
        {"~/", "/home/analyst/"},
        {"~other/out", "~other/out"},
        {"relout/", "relout/"},
        {"/data/~/x", "/data/~/x"},
        {"  ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Typed_Path(c.typed), c.name) << c.typed;

    // a HOME that is not a full name is the password file's
    home_.Set("relative");
    const passwd* pw = ::getpwuid(::geteuid());
    if (pw && pw->pw_dir && pw->pw_dir[0] == '/' && std::string(pw->pw_dir) != "/") {
        EXPECT_EQ(Typed_Path("~/out"), std::string(pw->pw_dir) + "/out");
    }
}

// A name that is not full is refused by the caption of its box's label.
TEST_F(TypedPathTest, ANameNotFullIsRefusedByItsBox) {
    ui::Form form("frmTest");
    auto& label = form.Add<ui::Label>("Label1");
    label.SetCaption("Input SDF File:  ");
    label.Move(100, 345, 1500, 255);
    auto& box = form.Add<ui::TextBox>("txtInputSDF");
    box.Move(1700, 300, 3000, 315);
    auto& other = form.Add<ui::TextBox>("txtOther");
    other.Move(1700, 900, 3000, 315);
    form.Show();
    EXPECT_EQ(Box_Caption(box), "Input SDF File");
    EXPECT_EQ(Box_Caption(other), "txtOther");  // no label on its line

    EXPECT_TRUE(Full_Name_Or_Refuse("/data/a.csv", box, "file"));
    EXPECT_TRUE(ui_->shown.empty());
    other.SetFocus();
    ui_->ExpectMsgBox(ui::vbOK, "The file in the box \"Input SDF File\" is not a full file name:\r\nsdf/a.csv\r\n");
    EXPECT_FALSE(Full_Name_Or_Refuse("sdf/a.csv", box, "file"));
    EXPECT_TRUE(box.HasFocus());
    form.Unload();
}

}  // namespace
