// CFreeEnlargelogic: the free-space missions. The user's missions are fetched once after the sign-in and
// kept for the process; a mission whose action the user performs is reported done (at most as often as
// the mission allows), and a report the server accepts shows the tray's success tip with the space
// gained. The marketing server answers through the SDK on its threads.
//
//   GetFreeSpaceMissioninfo ─ SDK ─ GetMissionInfoCallback: the list kept, "20004" reported
//   ReportMissionInfoComplete(id) ─ finishTimes < maxTimes? ─ SDK ─ RptMissonCallback ─ finishTimes
//     updated ─ GUI thread: the tray's success tip (ITrayUi::ShowFreeEnlargeSuccess)
#pragma once

#include "inc/server/src/IMarket.h"

#include <string>
#include <vector>

// Missions the program reports.
inline constexpr char MISSION_DESKTOP_SIGN_IN[] = "20004";
inline constexpr char MISSION_SYNC_FOLDER[] = "20003";
inline constexpr char MISSION_SHARE_LINK[] = "20006";

class CFreeEnlargelogic
{
public:
    // Starts the fetch of the signed-in account's missions; a request that cannot be sent is logged.
    static void GetFreeSpaceMissioninfo();
    // Reports the mission as done once more, unless it is not in the kept list or has been done as often
    // as it may. Any thread.
    static void ReportMissionInfoComplete(const std::string& missionId);
    // The SDK's answers (SDK threads).
    static void GetMissionInfoCallback(int result, const tagGetMissonInfoRet& ret);
    static void RptMissonCallback(int result, const tagRptMissonRet& ret);
    // A copy of the kept list (empty until the first fetch succeeded).
    static std::vector<tagFreeMissionInfo> Missions();
};
