#include "common/RunOutputs.h"

#include "common/TessawinMod.h"
#include "platform/ui/ui.h"

bool RunOutputs::Keep(const std::string& title) {
    if (batch_.Commit()) return true;
    ui::MsgBox(FileOpenErrorMsg("output", batch_.failed(), batch_.error()), ui::vbExclamation, title);
    return false;
}
