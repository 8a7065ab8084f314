// What the section-file suites share: the main window loaded in the headless
// backend with the SDF tab's commands, the program folder of the build (the
// translation library and the sample data set beside it), and a settings
// store, temporary folder, data and output folder of each test's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/Subsystems.h"
#include "common/DataFolders.h"
#include "common/TessawinMod.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hemzshifts8.h"
#include "platform/settings/settings.h"
#include "platform/shell/shell.h"
#include "sdf/SDF_Utils.h"
#include "tests/support/headless.h"
#include "tests/support/socket_file.h"
#include "tests/tools/test_files.h"

namespace sdftest {

namespace fs = std::filesystem;

inline const std::string CRLF = "\r\n";

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Lines of a text, without their line ends; no entry after a final line end.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        start = nl + 1;
    }
    return out;
}

// A headless backend whose event loop can act: on_events runs at every
// DoEvents with that call's number.
class EventsBackend : public ui::HeadlessBackend {
public:
    std::function<void(int call)> on_events;
    void DoEvents() override {
        HeadlessBackend::DoEvents();
        if (on_events) on_events(do_events_calls);
    }
};

// Output names that cannot be written, each in a folder of its own under
// `dir` (the output's name, `name`, made there as something that is no file
// to replace), with the words that say why.
struct UnwritableOutput {
    std::string what, folder, words;
};
inline std::vector<UnwritableOutput> UnwritableOutputs(const std::string& dir, const std::string& name) {
    std::vector<UnwritableOutput> cases;
    auto add = [&](const std::string& what, const std::string& words,
                   const std::function<void(const std::string&)>& make) {
        const std::string folder = dir + "/" + what + "/";
        fs::create_directories(folder);
        make(folder + name);
        cases.push_back({what, folder, words});
    };
    add("pipe", "the name is a named pipe, not a file",
        [](const std::string& p) { EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0); });
    add("device", "the name is a device, not a file", [](const std::string& p) { fs::create_symlink("/dev/null", p); });
    add("socket", "the name is a socket, not a file", [](const std::string& p) {
        const int fd = testsupport::make_socket_file(p);
        ASSERT_GE(fd, 0) << p;
        ::close(fd);  // the socket's name stays
    });
    add("dangling", "the name is a link to nowhere.csv, which does not exist",
        [](const std::string& p) { fs::create_symlink("nowhere.csv", p); });
    add("readonly_file", "the file is read-only", [](const std::string& p) {
        WriteFile(p, "kept\r\n");
        fs::permissions(p, fs::perms::owner_read | fs::perms::group_read);
    });
    // A folder without write permission, unless the superuser runs the test:
    // then a folder of the system that takes no file.
    std::string folder = dir + "/readonly_folder";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(folder.c_str(), W_OK) == 0) folder = "/proc/1";
    cases.push_back({"readonly_folder", folder + "/", "the folder " + folder + " cannot be written to"});
    return cases;
}

class SdfTest : public testsupport::HeadlessTest {
protected:
    // Puts an EventsBackend in the place of the plain one.
    EventsBackend& UseEventsBackend() {
        auto b = std::make_shared<EventsBackend>();
        b->on_unexpected = ui_->on_unexpected;
        ui_ = b;
        ui::SetBackend(b);
        return *b;
    }

    void SetUp() override {
        HeadlessTest::SetUp();
        for (const char* sub : {"store", "temp", "data", "out"}) fs::create_directories(dir_.path() / sub);
        settings::SetStoreFolder(dir_.file("store"));
        const char* old = std::getenv("temp");
        had_temp_ = old != nullptr;
        if (old) old_temp_ = old;
        ::setenv("temp", dir_.file("temp").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
        launcher_ = std::make_shared<shell::RecordingLauncher>();
        shell::SetLauncher(launcher_);
        MainForm::SetEndProcess([] {});
        SAV_Forget_Database();
        form().Load();
        // the start-up sets the program folder: the build's, with the library
        saved_app_ = AppFolder;
        AppFolder = PROGRAM_FOLDER;
        if (!form().Find<ui::CommandButton>("cmdAddSDFfields")) Collisions_Attach(form());
        SDF_Attach(form());
        form().Status.SetText("");
        data_ = dir_.file("data") + "/";
        out_ = dir_.file("out") + "/";
    }
    void TearDown() override {
        if (form().Loaded()) form().Unload();
        MainForm::SetEndProcess(nullptr);
        SAV_Forget_Database();
        shell::SetLauncher(nullptr);
        settings::SetStoreFolder("");
        if (had_temp_)
            ::setenv("temp", old_temp_.c_str(), 1);
        else
            ::unsetenv("temp");
        ::unsetenv("XDG_STATE_HOME");
        AppFolder = saved_app_;
        HeadlessTest::TearDown();
    }

    static MainForm& form() { return TheMainForm(); }
    static std::string Status() { return form().Status.Text(); }
    static std::vector<std::string> StatusLines() {
        std::vector<std::string> lines;
        const std::string s = Status();
        std::size_t b = 0;
        for (;;) {
            const std::size_t e = s.find(CRLF, b);
            lines.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
            if (e == std::string::npos) break;
            b = e + 2;
        }
        return lines;
    }
    // The last n lines of the status box (all of them when it holds fewer).
    static std::vector<std::string> LastStatusLines(std::size_t n) {
        const std::vector<std::string> lines = StatusLines();
        const auto first = lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size()));
        return std::vector<std::string>(first, lines.end());
    }
    static bool StatusHas(const std::string& text) { return Status().find(text) != std::string::npos; }

    // An SDF in the test's data folder, made the module's file in version v.
    std::string UseSdf(const std::string& text, const std::string& version = "201807",
                       const std::string& name = "sections.csv") {
        const std::string path = data_ + name;
        WriteFile(path, text);
        SDF_Set_HMZversion(version);
        SDF_Set_File(path);
        SDF_Set_OutFolder(out_);
        return path;
    }
    // The SDF tab's boxes filled for a file of the data folder.
    void FillTab(const std::string& name, const std::string& version = "201807") {
        form().SDF_folder.SetText(data_);
        form().SDF_file.SetText(name);
        form().SDF_HMZversion.SetText(version);
        form().Out_Folder.SetText(out_);
    }
    void Click(const std::string& button) {
        ui::CommandButton* b = form().Find<ui::CommandButton>(button);
        ASSERT_NE(b, nullptr) << button;
        ui::RunCommand([&] { b->OnClick(); });
    }

    testfiles::TempDir dir_;
    std::string data_, out_;
    std::shared_ptr<shell::RecordingLauncher> launcher_;

private:
    std::string saved_app_, old_temp_;
    bool had_temp_ = false;
};

}  // namespace sdftest
