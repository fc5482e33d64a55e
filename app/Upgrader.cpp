// The upgrader as the program reaches it (Upgrader.h).
#include "app/Upgrader.h"

#include "app/Tansy.h"

#include "platform/misc/TextLog.h"

using misc::LOG_INFO;

int CUpgrader::CheckVersion(const char* version)
{
    TANSY_LOG(LOG_INFO, "CheckVersion(%s): the upgrader is not built yet", version ? version : "");
    return UPGRADE_NONE;
}

bool CUpgrader::IsRunning()
{
    return CTansyApp::GetProcessidFromName(UPGRADER_PROGRAM) != 0;
}

bool CUpgrader::Start()
{
    return CTansyApp::StartProgram(theApp.GetProgramPath() + UPGRADER_PROGRAM, {});
}
