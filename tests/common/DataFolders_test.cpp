#include "common/DataFolders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "common/TessawinMod.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "tests/support/headless.h"

namespace {

namespace fs = std::filesystem;

class DataFolders : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        dir_ = fs::temp_directory_path() / ("tw_datafolders_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "app" / "sample");
        settings::SetStoreFolder((dir_ / "store").string());
        saved_app_ = AppFolder;
        AppFolder = (dir_ / "app").string() + "/";
    }
    void TearDown() override {
        AppFolder = saved_app_;
        settings::SetStoreFolder("");
        fs::remove_all(dir_);
        HeadlessTest::TearDown();
    }
    fs::path dir_;
    std::string saved_app_;
};

TEST_F(DataFolders, UnsetKindsAreTheSampleBesideTheProgram) {
    const std::string sample = (dir_ / "app" / "sample").string() + "/";
    for (DataKind k : {DataKind::Inventory, DataKind::AllVersions, DataKind::Geometry, DataKind::Translation,
                       DataKind::Volume})
        EXPECT_EQ(Data_Folder(k), sample) << DataFolderKey(k);
}

TEST_F(DataFolders, AStoredFolderWinsForItsKindAlone) {
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "DataFolders", "geometry", "  /data/geo "));
    EXPECT_EQ(Data_Folder(DataKind::Geometry), "/data/geo/");
    EXPECT_EQ(Data_Folder(DataKind::Inventory), (dir_ / "app" / "sample").string() + "/");
}

// A set key never falls back to the sample: a value that is no full folder
// name is shown in a box and stops the command.
TEST_F(DataFolders, ASetKeyThatNamesNoFullFolderStopsTheCommand) {
    for (const char* value : {"", "   ", "hmz/inventory", "~/hmz", "\"/srv/hmz\""}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(settings::SaveSetting("Tessawin", "DataFolders", "Inventory", value));
        EXPECT_TRUE(Data_Folder_Is_Set(DataKind::Inventory));
        ui_->ExpectMsgBox(ui::vbOK, "section \"DataFolders\", key \"Inventory\", is not a full folder name");
        EXPECT_THROW(Data_Folder(DataKind::Inventory), ui::CommandAbandoned);
    }
    ASSERT_TRUE(settings::DeleteSetting("Tessawin", "DataFolders", "Inventory"));
    EXPECT_EQ(Data_Folder(DataKind::Inventory), (dir_ / "app" / "sample").string() + "/");
}

TEST_F(DataFolders, WithoutASampleBesideTheProgramTheBuiltOneIsUsed) {
    fs::remove_all(dir_ / "app" / "sample");
    const std::string f = Sample_Folder();
    EXPECT_FALSE(f.empty());
    EXPECT_EQ(f.back(), '/');
    EXPECT_EQ(f.find((dir_ / "app").string()), std::string::npos);
}

// A box about a kind's missing file names the setting and the folder, and
// giving up on it stops the command, only when the store names the folder.
TEST_F(DataFolders, ASetFolderIsNamedAndGivingUpOnItStopsTheCommand) {
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "DataFolders", "AllVersions", "/data/all"));
    EXPECT_EQ(Data_Folder_Setting_Note(DataKind::AllVersions),
              "\r\n\r\nSet in " + settings::StoreFile("Tessawin") +
                  ", section \"DataFolders\", key \"AllVersions\":\r\n/data/all/");
    EXPECT_THROW(Data_Folder_Given_Up(DataKind::AllVersions), ui::CommandAbandoned);
    for (DataKind k : {DataKind::Inventory, DataKind::Geometry, DataKind::Translation, DataKind::Volume}) {
        EXPECT_EQ(Data_Folder_Setting_Note(k), "") << DataFolderKey(k);
        EXPECT_NO_THROW(Data_Folder_Given_Up(k)) << "the sample: the lookups give their none values";
    }
}

}  // namespace

namespace {

// A store that is there but cannot be read stops every lookup of a data
// folder with a box naming the file and why; the sample never answers for it.
TEST_F(DataFolders, AStoreThatCannotBeReadStopsEveryLookup) {
    const std::string store = settings::StoreFile("Tessawin");
    const struct {
        const char* name;
        std::string bytes;  // "" for a folder at the store's name
        const char* reason;
    } cases[] = {
        {"a folder", "", "it is a folder"},
        {"UTF-16 without a mark", std::string("[\0D\0a\0t\0a\0]\0", 12), "it is UTF-16 without a byte-order mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "store");
        fs::create_directories(dir_ / "store");
        if (c.bytes.empty())
            fs::create_directories(store);
        else
            std::ofstream(store, std::ios::binary) << c.bytes;
        const std::string box = "The settings file " + store + " cannot be read: " + c.reason + ".";
        const std::vector<std::pair<const char*, std::function<void()>>> lookups = {
            {"Data_Folder", [] { Data_Folder(DataKind::Inventory); }},
            {"Data_Folder_Is_Set", [] { Data_Folder_Is_Set(DataKind::Geometry); }},
            {"Data_Folder_Setting_Note", [] { Data_Folder_Setting_Note(DataKind::AllVersions); }},
            {"Data_Folder_Given_Up", [] { Data_Folder_Given_Up(DataKind::Volume); }},
        };
        for (const auto& [what, lookup] : lookups) {
            ui_->ExpectMsgBox(ui::vbOK, box);
            EXPECT_THROW(lookup(), ui::CommandAbandoned) << what;
            EXPECT_EQ(ui_->shown.back().buttons, ui::vbExclamation | ui::vbOKOnly);
        }
    }
    // No store at all is a first run: the sample.
    fs::remove_all(dir_ / "store");
    EXPECT_EQ(Data_Folder(DataKind::Inventory), (dir_ / "app" / "sample").string() + "/");
}

}  // namespace
