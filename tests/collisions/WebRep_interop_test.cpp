// The files of the split detail report opened in a real word processor
// (LibreOffice, headless): each loads, whole, with its pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "collisions/WebRep.h"
#include "common/DataFolders.h"
#include "tests/collisions/collisions_support.h"
#include "tests/support/soffice.h"

namespace {

using namespace collisions_test;

class DetailSplitInterop : public CollisionsTest {
protected:
    void SetUp() override {
        CollisionsTest::SetUp();
        if (!testsupport::soffice_on_path()) GTEST_SKIP() << "soffice is not installed";
        shell::SetLauncher(nullptr);  // soffice runs for real
        fs::create_directories(dir_ / "profile");
        fs::create_directories(dir_ / "pdf");
    }
    std::string Pdf(const std::string& rtf) const {
        return (dir_ / "pdf" / (fs::path(rtf).stem().string() + ".pdf")).string();
    }
    // The text of a PDF, each page ended by a form feed; "" when it cannot
    // be read.
    std::string Text(const std::string& pdf) const {
        const std::string txt = (dir_ / "pdf" / "page.txt").string();
        fs::remove(txt);
        shell::RunAndWait({"pdftotext", pdf, txt});
        return ReadFile(txt);
    }
};

TEST_F(DetailSplitInterop, EverySplitFileOfTheSampleOpensWhole) {
    int16_t status = -1;
    SplitDetailReport(Sample_Folder() + "collisions/Detail_sample.rtf", out_, status);
    ASSERT_EQ(status, kDetailDone);
    ASSERT_EQ(DetailIndex().size(), 8u);
    std::vector<std::string> files;
    for (const DetailIndexEntry& e : DetailIndex()) files.push_back(out_ + e.CaseNo + "_" + e.ClsnDate + ".rtf");
    testsupport::soffice_convert(files, "pdf", (dir_ / "pdf").string(), (dir_ / "profile").string());

    int twoPages = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const std::string pdf = Pdf(files[i]);
        ASSERT_TRUE(fs::exists(pdf)) << "LibreOffice could not load it";
        const std::string text = Text(pdf);
        EXPECT_NE(text.find(DetailIndex()[i].CaseNo), std::string::npos) << text;
        EXPECT_NE(text.find("Persons killed"), std::string::npos) << text;
        const bool continued = text.find("Witness statements") != std::string::npos;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), continued ? 2 : 1);
        twoPages += continued;
    }
    EXPECT_EQ(twoPages, 1);  // the collision that runs over two pages
}

}  // namespace
