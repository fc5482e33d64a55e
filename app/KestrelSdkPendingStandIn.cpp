// Stands in for the SDK exports that KestrelSdk does not export yet (KestrelSdkPending.h): a session
// that is never there (keep-alive and sign-out answer at once with -1, "did not complete") and a
// network that is always up and never changes.
#include "app/KestrelSdkPending.h"

#include "inc/server/src/AasRecords.h"

using KeepActiveCallback = void (*)(int, const tagLoginServerRet&);
using LogoutCallback = void (*)(int, const ThirdPartyAasLogoutRsp&);

int KeepActive(const tagKeepActiveParam&, void* callback)
{
    if (callback)
        reinterpret_cast<KeepActiveCallback>(callback)(-1, tagLoginServerRet{});
    return 0;
}

int logOutAasServer(void* callback)
{
    if (callback)
        reinterpret_cast<LogoutCallback>(callback)(-1, ThirdPartyAasLogoutRsp{});
    return 0;
}

unsigned long InternetTrackAttach(std::shared_ptr<plat::Event>)
{
    return 0;
}
void InternetTrackDeAttach() {}
int InternetTrackStartNetTrack()
{
    return 1;
}
void InternetTrackShutDownNetTrack() {}
int InternetTrackCheckNetState()
{
    return 1;
}
