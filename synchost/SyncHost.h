// The headless sync host: signs in, binds one local folder to a cloud sync folder and runs the engine
// the way the desktop program does, until SIGINT or SIGTERM asks it to stop.
//
//   init (SDK) ─► sign-in (retried while the server cannot be reached) ─► TANSYI_Initialize
//   ─► TANSYI_InitUserEnv ─► TANSYI_SetAasRsp ─► cloud folder (found or made) ─► TANSYI_BindSyncDir
//   ─► TANSYI_InitSurveillance ─► TANSYI_RunTask ─► TANSYI_StartXmppClient ─► wait for a signal
//   ─► TANSYI_StopSync ─► TANSYI_DestroyUserEnv ─► TANSYI_Destroy
#pragma once

#include "synchost/HostOptions.h"

#include <string>

struct ThirdPartyAasLoginRsp;

class CSyncHost
{
public:
    explicit CSyncHost(HostOptions options) : m_options(std::move(options)) {}

    // Blocks SIGINT and SIGTERM for every thread; call before any thread starts.
    static void BlockStopSignals();

    // Runs until a stop signal; the process exit code: 0 after a clean stop, 1 when the sign-in is
    // refused or the folders cannot be set up.
    int Run();

private:
    // Waits up to ms for a stop signal; true when one came.
    bool StopRequested(int ms);
    // 0 signed in, 1 refused, 2 stopped while waiting for the server.
    int SignIn(ThirdPartyAasLoginRsp& response);
    bool FindOrMakeCloudFolder(std::string& folderId);
    bool BindFolder(const std::string& folderId);

    static int OnNotify(int code, void* param, int* extra);

    HostOptions m_options;
    std::string m_localPath;
};

// One line to standard output with the time of day in front.
void HostSay(const std::string& line);
