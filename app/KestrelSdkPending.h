// The SDK exports the program calls that KestrelSdk does not export yet, declared as the facade will
// declare them. The program's one seam to them: KestrelSdkPendingStandIn.cpp stands in (no session, a
// network that is always up) and each declaration here goes when the facade exports its name.
#pragma once

#include "inc/server/src/LoginRecords.h"

#include <memory>

namespace plat {
class Event;
}

extern "C" {

// Starts the SDK: its log "SDK.log" in logDir, login type 0 (hand-over), settings from configDir (null:
// the program's folder). False for a null logDir.
bool init(const char* logDir, unsigned loginType, const char* configDir, int channelKind);

// Keep-alive of the single-sign-on portal with an instant-messaging credential; answers through
// callback(int result, const tagLoginServerRet&) on an SDK thread.
int KeepActive(const tagKeepActiveParam& param, void* callback);
// Signs out of the account server; answers through callback(int result, const ThirdPartyAasLogoutRsp&).
int logOutAasServer(void* callback);

// The network tracker: the attached event is set on every change of the network state.
unsigned long InternetTrackAttach(std::shared_ptr<plat::Event> event);
void InternetTrackDeAttach();
int InternetTrackStartNetTrack();
void InternetTrackShutDownNetTrack();
// Non-zero while the tracker sees a network.
int InternetTrackCheckNetState();

} // extern "C"
