// The upgrader as the program reaches it (Upgrader.h).
#include "app/Upgrader.h"

#include "app/Tansy.h"

#include "upgrade/UpgradeFiles.h"
#include "upgrade/UpgradeImpl.h"

#include "platform/core/NamedMutex.h"

int CUpgrader::CheckVersion(const char* version)
{
    // The upgrader's export, in this process with its log and SDK.
    return ::CheckVersion(version);
}

bool CUpgrader::IsRunning()
{
    // The upgrader holds its lock for its life; a killed one frees it.
    return plat::NamedMutex::IsHeld(UPGRADER_RUNNING_MUTEX);
}

bool CUpgrader::Start()
{
    return CTansyApp::StartProgram(theApp.GetProgramPath() + UPGRADER_PROGRAM, {});
}
