// Where the engine's push clients get their login and deliver their pushes:
//
//   sync disk:     login response of TANSYI_SetAasRsp   pushes ─► TANSYI_StartSyncServer (command thread,
//                                                                  message 1034) + TANSYI_NOTIFY_TASK_PUSHMSG
//                                                        calendar ─► TANSYI_NOTIFY_CAL
//   virtual drive: login response of TANSYI_SetVDAasRsp pushes ─► TANSYI_NOTIFY_TASK_PUSHMSG2VD
//
// StartPushClients runs on the command thread for TANSYI_StartXmppClient: per kind, one XMPP connection
// attempt; on success the XMPP worker runs, otherwise the BOSH client of that kind takes over.
// StopPushClients ends all of them when the engine is destroyed.
#pragma once

#include "engine/PushLogin.h"

class IPushSink;

enum class EPushTransport
{
    Xmpp, // the server list is the login response's "xmppaddr"
    Bosh, // ... its "boshurl"
};

PushLoginSource SyncDiskPushLogin(EPushTransport transport);
PushLoginSource VDPushLogin(EPushTransport transport);
IPushSink& SyncDiskPushSink();
IPushSink& VDPushSink();

void StartPushClients();
// Stops every client StartPushClients started (TANSYI_Destroy): their workers read the sign-in state,
// which the process's exit destroys, so none may outlive the engine.
void StopPushClients();
