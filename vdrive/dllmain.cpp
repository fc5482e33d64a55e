// The drive's module-wide objects, in the order they are built (and the reverse order they end in),
// and its start-up and end: the loader's constructors run them right after the module is loaded, in
// this file's order, and the end runs when the process exits (the module is never unloaded).
//
// The other module-wide objects (the enumerator's maps, the view's records, the caches' ids) are made
// by the classes that own them; the suffix table and the error texts live with the program helpers
// (Untils::GetFileTypeByExt, ErrorCodeText).
#include "IVDDataObject.h"
#include "IVDDropTarget.h"
#include "IVDShellView.h"
#include "IVDShellView2.h"
#include "VDDownloadFileTask.h"
#include "VDDownloadHandOver.h"
#include "LumenfoldModule.h"
#include "ShellHelper.h"
#include "ShellViewHelper.h"
#include "VDModule.h"

#include "Logger/FuncTrace.h"
#include "platform/com/ComModules.h"
#include "platform/core/Folders.h"
#include "platform/misc/TextLog.h"

namespace {

constexpr int kLogSizeMB = 5;
constexpr int kLogBackups = 5;

VDModule g_vdModule;
CLumenfoldModule g_lumenfoldModule;

void OpenLog()
{
    if (misc::CLog::Instance().IsOpen())
        return;
    const std::string dir = plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/log");
    plat::Folders::MakeDirs(dir, 0700);
    misc::CLog::Instance().Init(plat::Folders::Join(dir, "Lumenfold.log"), misc::LOG_INFO, kLogSizeMB, 1,
                                kLogBackups);
}

// Start-up after the module is loaded; the end when the process exits.
struct CModuleLife
{
    CModuleLife()
    {
        OpenLog();
        XLOG_FUNC_TRACE("Lumenfold start-up");
        const std::string path = CComModules::PathOf(reinterpret_cast<const void*>(&OpenLog));
        if (FAILED(g_vdModule.Init(path)))
            TANSY_LOG(misc::LOG_ERROR, "start-up failed for %s: the module serves no class", path.c_str());
        else {
            CIVDShellView::Install();
            RegisterSyncDiskView();
            CIVDDropTarget::Install();
            VDInstallDataObjects();
            vddownload::SetStarter(&CVDDownloadFileTask::StartForDrop);
        }
        ShellHelper::InitShellHelper();
    }
    ~CModuleLife()
    {
        ShellViewHelper::UninitShellViewHelper();
        g_vdModule.Term();
    }
};

CModuleLife g_life;

} // namespace

VDModule& TheVDModule()
{
    return g_vdModule;
}

CLumenfoldModule& TheLumenfoldModule()
{
    return g_lumenfoldModule;
}
