/*
 * Commits a run's batched outputs through shell::OutputBatch. On failure it shows a box built from
 * the failed file's error and from the list of files already put in place.
 */
#include "common/RunOutputs.h"

#include "common/Crlf.h"
#include "common/TessawinMod.h"
#include "platform/ui/ui.h"

bool RunOutputs::Keep(const std::string& title) {
    if (batch_.Commit()) return true;
    ui::MsgBox(FileOpenErrorMsg("output", batch_.failed(), batch_.error()) + tessawin::CRLF + tessawin::CRLF +
                   LeftInPlace(),
               ui::vbExclamation, title);
    return false;
}

std::string RunOutputs::LeftInPlace() const {
    const std::vector<std::string>& placed = batch_.placed();
    if (placed.empty()) return "Nothing was written: the last run's files are as they were.";
    // the rest were dropped: a run's files are put in place in the order written
    constexpr std::size_t kNamed = 10;
    std::string names;
    // At most ten names are listed, each after a CR LF. With 13 placed, ten are named and 'and 3
    // more' follows.
    for (std::size_t i = 0; i < placed.size() && i < kNamed; ++i) names += tessawin::CRLF + placed[i];
    if (placed.size() > kNamed) names += tessawin::CRLF + "and " + std::to_string(placed.size() - kNamed) + " more";
    return "Only part of the run was written: " + std::to_string(placed.size()) +
           (placed.size() == 1 ? " file was" : " files were") + " put in place before it, the others are as they were:" +
           names;
}
