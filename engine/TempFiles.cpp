// The engine's temporary files (TempFiles.h).
#include "engine/TempFiles.h"

#include "Public/inc/Database/TaskTableRow.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/PathUtil.h"
#include "platform/core/TextUtil.h"

#include <vector>

// Reserves room for the longest middle part and the ending, so one stem serves both plain and
// tagged names; with a 255-byte limit, 255 - 1 - 17 - 12 leaves 225 bytes for the target's name.
std::string TempStem(const std::string& targetName)
{
    constexpr size_t kRoom = plat::kNameMaxBytes - 1 - kTempMiddleBytes - (sizeof(kTempEnding) - 1);
    return "." + plat::FitName(targetName, "", kRoom);
}

bool IsEngineTempName(const std::string& name)
{
    const std::string ending = kTempEnding;
    // At least one byte must stand between the dot and the 12-byte ending, so the shortest match
    // has 14 bytes.
    return name.size() > ending.size() + 1 && name[0] == '.' && name.ends_with(ending);
}

bool TempClaimed(CUserDB& db, const std::string& tempName)
{
    std::vector<tagTaskTableRow> tasks;
    if (!db.SelectUnfinishedTasks(tasks))
        return true;
    for (const tagTaskTableRow& task : tasks) {
        const bool download =
            task.TYPE == DOWNLOAD || task.TYPE == INCDOWNLOAD || task.TYPE == DOWNLOAD_VERSION;
        if (!download || task.STATE == TASK_FAILED)
            continue;
        const std::string own = TempStem(GetFileName(task.REL_DIR, true));
        // The prefix test covers tagged names but also longer targets: a download of "a" claims
        // ".a.txt.~$tansy_tmp". Folders aren't compared either, so doubt keeps the file.
        if (tempName == own + kTempEnding || tempName.starts_with(own + "."))
            return true;
    }
    return false;
}
