// The upgrader as the program reaches it (Upgrader.h).
#include "app/Upgrader.h"

#include "app/Tansy.h"

#include "upgrade/UpgradeImpl.h"

int CUpgrader::CheckVersion(const char* version)
{
    // The upgrader's export, in this process with its log and SDK.
    return ::CheckVersion(version);
}

bool CUpgrader::IsRunning()
{
    return CTansyApp::GetProcessidFromName(UPGRADER_PROGRAM) != 0;
}

bool CUpgrader::Start()
{
    return CTansyApp::StartProgram(theApp.GetProgramPath() + UPGRADER_PROGRAM, {});
}
