// The free-space missions (FreeEnlargelogic.h). The kept list is replaced on an SDK thread and read and
// updated on others, so it lives under its own lock; the lock is never held across an SDK call.
#include "app/FreeEnlargelogic.h"

#include "app/LoginUserInfo.h"
#include "app/Tansy.h"
#include "app/TrayUi.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/GuiCalls.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Fetches the account's missions, keeps them in g_vecMissionInfo and reports performed ones to the
// server. A successful fetch replaces the list and at once reports MISSION_DESKTOP_SIGN_IN; an
// accepted report stores the server's new count in the list and posts the tray's tip to the GUI
// thread. The list starts empty, so a report made before the first successful fetch finds no
// mission and ends with a log line.
std::mutex g_missionLock;
std::vector<tagFreeMissionInfo> g_vecMissionInfo;

// The server already had the mission as done: still a success.
constexpr char kAlreadyDone[] = "3001";

std::string Account()
{
    return WideToAnsi(g_CurUser.strMobileNum);
}

} // namespace

void CFreeEnlargelogic::GetFreeSpaceMissioninfo()
{
    XLOG_FUNC_TRACE("CFreeEnlargelogic::GetFreeSpaceMissioninfo");
    tagGetMissonInfoRet ret;
    // The callback travels as a void pointer, so the compiler cannot check its signature: it must
    // stay in step with what the SDK calls.
    const int rc = GetMissonInfo(Account(), ret, reinterpret_cast<void*>(&GetMissionInfoCallback), nullptr);
    if (rc != 0)
        TANSY_LOG(LOG_ERROR, "Kestrel_SDK::GetMissonInfo failed! %d", rc);
}

void CFreeEnlargelogic::GetMissionInfoCallback(int result, const tagGetMissonInfoRet& ret)
{
    // Both the call's own result and the server's code must report success; on failure the earlier
    // list stays as it was.
    if (result != 0 || ret.resultCode != "0") {
        TANSY_LOG(LOG_ERROR, "GetMissioninfo failed in GetMissionInfoCallback!");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_missionLock);
        g_vecMissionInfo = ret.freeMissionInfos;
    }
    // Called after the block has released g_missionLock, because ReportMissionInfoComplete takes
    // the same non-recursive mutex and would otherwise deadlock.
    ReportMissionInfoComplete(MISSION_DESKTOP_SIGN_IN);
}

void CFreeEnlargelogic::ReportMissionInfoComplete(const std::string& missionId)
{
    XLOG_FUNC_TRACE("CFreeEnlargelogic::ReportMissionInfoComplete");
    if (missionId.empty()) {
        TANSY_LOG(LOG_ERROR, "The para strMissionId is empty!");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_missionLock);
        auto it = std::find_if(g_vecMissionInfo.begin(), g_vecMissionInfo.end(),
                               [&](const tagFreeMissionInfo& m) { return m.missionId == missionId; });
        if (it == g_vecMissionInfo.end()) {
            TANSY_LOG(LOG_ERROR, "Not find the missionid in mission list!");
            return;
        }
        // A text that is no number counts as 0: such a mission is never reported.
        if (std::atoi(it->finishTimes.c_str()) >= std::atoi(it->maxTimes.c_str())) {
            TANSY_LOG(LOG_INFO, "The freeEnlarge finishtimes has rich the maxtimes!");
            return;
        }
    }
    const tagRptMissonReq req{Account(), missionId, "1"};
    tagRptMissonRet ret;
    // The id goes on the heap since the answer may come after this function has returned. If the
    // request is not sent, the unique_ptr frees it here.
    auto id = std::make_unique<std::string>(missionId);
    if (RptMisson(req, ret, reinterpret_cast<void*>(&RptMissonCallback), id.get()) != 0) {
        TANSY_LOG(LOG_ERROR, "Kestrel_SDK::RptMisson failed!");
        return;
    }
    id.release(); // the callback's now
}

void CFreeEnlargelogic::RptMissonCallback(int result, const tagRptMissonRet& ret)
{
    // Takes back the id released by ReportMissionInfoComplete before anything else, so that each
    // early return frees it.
    const std::unique_ptr<std::string> id(static_cast<std::string*>(ret.pUser));
    if (result != 0 || (ret.resultCode != "0" && ret.resultCode != kAlreadyDone)) {
        TANSY_LOG(LOG_ERROR, "RptMissioninfo failed in RptMissonCallback!");
        return;
    }
    if (!id || id->empty()) {
        TANSY_LOG(LOG_ERROR, "The para strMissionId is empty!");
        return;
    }
    std::string freeSpace;
    {
        std::lock_guard<std::mutex> lock(g_missionLock);
        auto it = std::find_if(g_vecMissionInfo.begin(), g_vecMissionInfo.end(),
                               [&](const tagFreeMissionInfo& m) { return m.missionId == *id; });
        if (it == g_vecMissionInfo.end())
            return;
        // Going through a number normalises the text: "2" stays "2", an empty one becomes "0".
        it->finishTimes = std::to_string(std::atoi(ret.finishedTimes.c_str()));
        freeSpace = it->freeSpace;
    }
    CGuiCalls::Post([freeSpace] {
        if (ITrayUi* tray = theApp.GetTrayUi())
            tray->ShowFreeEnlargeSuccess(freeSpace);
    });
}

std::vector<tagFreeMissionInfo> CFreeEnlargelogic::Missions()
{
    std::lock_guard<std::mutex> lock(g_missionLock);
    return g_vecMissionInfo;
}
