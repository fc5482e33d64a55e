// The SDK exports the program calls that KestrelSdk does not export yet, declared as the facade will
// declare them; the rest of the facade comes with its header. The program's one seam to them:
// KestrelSdkPendingStandIn.cpp stands in (no session, a network that is always up) and each
// declaration here goes when the facade exports its name.
#pragma once

#include "sdk/KestrelSdk.h"

#include <memory>

namespace plat {
class Event;
}

// Declared with C++ linkage on purpose: once the facade declares one of these names, the two
// declarations clash at compile time, so no stand-in can quietly shadow a real export.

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
