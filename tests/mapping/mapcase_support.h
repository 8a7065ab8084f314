// The MapCase tab's tests: the main window loaded in the headless backend
// with a settings store, temporary and batch folders of the test's own, a
// recording launcher, a globe viewer of the test's own and fixture browser
// pages.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/Subsystems.h"
#include "common/TessawinMod.h"
#include "mapping/Case_LatLon.h"
#include "platform/settings/settings.h"
#include "platform/shell/browser_pages.h"
#include "platform/shell/scratch.h"
#include "platform/shell/shell.h"
#include "tests/support/headless.h"
#include "tests/tools/test_files.h"

namespace mapcase_test {

namespace fs = std::filesystem;

inline const std::string CRLF = "\r\n";

// Reads the whole file as bytes, so CRLF line ends stay as written; a file that cannot be opened
// reads as an empty string.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One page of the fixture browser.
struct FixturePage : shell::BrowserPage {
    std::string title;
    bool html = true;
    std::vector<std::string> th;
    std::optional<std::string> working;  // the workingLatLong element's value
    std::string Title() override { return title; }
    bool IsHtml() override { return html; }
    // Only th tags have texts; any other tag gives an empty list.
    std::vector<std::string> TextsOfTag(const std::string& tag) override {
        return tag == "th" ? th : std::vector<std::string>{};
    }
    // Only the workingLatLong name is answered; every other name, and a page whose working is
    // empty, gives nullopt.
    std::optional<std::string> ValueOfFirstNamed(const std::string& name) override {
        return name == "workingLatLong" ? working : std::nullopt;
    }
};

struct FixtureBrowser : shell::BrowserPages {
    std::vector<FixturePage> pages;
    bool timed_out = false;  // the reading ran out of time
    bool unreadable = false;  // a page's answer could not be read
    bool TimedOut() const override { return timed_out; }
    bool Unreadable() const override { return unreadable; }
    // Each call hands out fresh copies of the fixture pages, so whatever the code under test does
    // to them leaves pages unchanged for the next call.
    std::vector<std::unique_ptr<shell::BrowserPage>> Pages() override {
        std::vector<std::unique_ptr<shell::BrowserPage>> out;
        for (const auto& p : pages) out.push_back(std::make_unique<FixturePage>(p));
        return out;
    }
};

// Builds a VRQ860 validation page whose header cells are Date and then the given text. The tests
// pass a heading ending in the case number as that text, and the position, or nullopt, as the
// workingLatLong value.
inline FixturePage ValidationPage(const std::string& th, std::optional<std::string> working) {
    FixturePage p;
    p.title = "VRQ860 Collision Validation";
    p.th = {"Date", th};
    p.working = std::move(working);
    return p;
}

class MapCaseTest : public testsupport::HeadlessTest {
protected:
    // Everything the tab reaches is pointed into the test's own temporary folder: the settings
    // store, the temp and XDG_STATE_HOME variables, and a recording launcher. A shell script made
    // executable is registered as the only globe viewer install path, so launches of the viewer
    // name this path. The end-process hook becomes a no-op for the run.
    void SetUp() override {
        HeadlessTest::SetUp();
        for (const char* sub : {"store", "temp", "batch", "viewer"}) fs::create_directories(dir_.path() / sub);
        settings::SetStoreFolder(dir_.file("store"));
        ::setenv("temp", dir_.file("temp").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
        launcher_ = std::make_shared<shell::RecordingLauncher>();
        shell::SetLauncher(launcher_);
        viewer_ = dir_.file("viewer/google-earth-pro");
        std::ofstream(viewer_) << "#!/bin/sh\n";
        ::chmod(viewer_.c_str(), 0755);
        shell::SetGlobeViewerInstallPaths({viewer_});
        browser_ = std::make_shared<FixtureBrowser>();
        shell::SetBrowserPages(browser_);
        MainForm::SetEndProcess([] {});
        // The mapping commands are attached once per process, as attached_ is static and shared by
        // every test.
        if (!attached_) {
            Mapping_Attach(form());
            attached_ = true;
        }
        // After Load the inputs are reset, so values remembered in the store do not carry over
        // between tests.
        form().Load();
        form().txtBatchFolder.SetText(batch());
        form().txtAccase.SetText("");
        form().txtLatLon.SetText("");
        form().chkClipboard.SetValue(ui::vbUnchecked);
        form().optEarth.SetValue(true);
        form().Status.SetText("");
        // Drops any case-latlon table loaded before, so each test's first lookup loads latlon.csv
        // afresh.
        CaseLatLon_Forget();
    }
    // Undoes SetUp: the form is unloaded first, then every global hook and variable is cleared and
    // the cached table forgotten.
    void TearDown() override {
        form().Unload();
        MainForm::SetEndProcess(nullptr);
        shell::SetBrowserPages(nullptr);
        shell::SetGlobeViewerInstallPaths({});
        shell::SetLauncher(nullptr);
        settings::SetStoreFolder("");
        ::unsetenv("temp");
        ::unsetenv("XDG_STATE_HOME");
        CaseLatLon_Forget();
        HeadlessTest::TearDown();
    }

    static MainForm& form() { return TheMainForm(); }
    static void click(const char* name) { ui::ClickButton(*form().Find<ui::CommandButton>(name)); }
    std::string batch() const { return dir_.file("batch"); }
    std::string status() const { return form().Status.Text(); }
    // The text after the last newline. Status lines are joined with CRLF, so this is the last
    // line, or the whole text when there is only one.
    std::string status_lines_last() const {
        const std::string s = status();
        const auto nl = s.rfind('\n');
        return nl == std::string::npos ? s : s.substr(nl + 1);
    }
    // Overwrites latlon.csv in binary mode, so the given line ends are kept.
    void write_table(const std::string& text) const { std::ofstream(batch() + "/latlon.csv", std::ios::binary) << text; }
    // The one-placemark file the globe viewer was given, and its text.
    std::string kml_file(const std::string& label) const { return shell::PrivateTempFolder() + label + ".kml"; }
    // An empty argv when nothing was launched; callers that take back() rely on a launch having
    // happened.
    std::vector<std::string> last_argv() const {
        return launcher_->calls.empty() ? std::vector<std::string>{} : launcher_->calls.back().argv;
    }

    testfiles::TempDir dir_;
    std::shared_ptr<shell::RecordingLauncher> launcher_;
    std::shared_ptr<FixtureBrowser> browser_;
    std::string viewer_;
    static inline bool attached_ = false;
};

}  // namespace mapcase_test
