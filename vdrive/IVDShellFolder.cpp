// The folder object, its identity, the process start-up and the sign-in (the listing, comparing and
// item services are in IVDShellFolderServices.cpp).
#include "IVDShellFolder.h"

#include "GlobalSettings.h"

#include "LumenfoldClasses.h"
#include "ShellImageError.h"
#include "ShellImageLists.h"
#include "ShellViewHelper.h"
#include "VDSignIn.h"

#include "Logger/FuncTrace.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/ini/IniFile.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/ShellView.h"
#include "platform/com/ComModules.h"
#include "skin/SkinObjRes.h"

#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace folderobject {
namespace {

// Guards g_root, which is set once by the first Initialize that brings a list and then stays for
// the life of the process. The mutex is not recursive, so code holding it must not call
// CopyNamespaceRoot or GetIDList.
std::mutex g_rootLock;
LPITEMIDLIST g_root = nullptr;
// Raised only after the log has opened, so a failed start is tried again by the next Initialize.
std::atomic<bool> g_logStarted{false};

// The executable's file name without folder and last extension: "/opt/x/host.bin" gives "host". A
// name whose only dot comes first, such as ".host", stays whole, and a failed readlink gives an
// empty string. readlink writes no terminator, hence the explicit length.
std::string HostBaseName()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    std::string exe(buf, static_cast<size_t>(n));
    exe = exe.substr(exe.rfind('/') + 1);
    const size_t dot = exe.rfind('.');
    return dot == std::string::npos || dot == 0 ? exe : exe.substr(0, dot);
}

void StartLog()
{
    if (g_logStarted.load())
        return;
    // The host's name is part of the file name, so hosts with different names write separate logs,
    // for example "Lumenfold.tansyhost.log". A failure to make the folder is logged before the
    // start-up log is closed below.
    const std::string dir = plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/log/VD");
    if (!plat::Folders::MakeDirs(dir, 0700))
        TANSY_LOG(misc::LOG_ERROR, "CreateMultiDir ERROR 初始化虚拟盘的日志!");
    const std::string file = plat::Folders::Join(dir, "Lumenfold." + HostBaseName() + ".log");
    plat::IniFile config;
    config.Load(plat::Folders::Join(CVDSignIn::Instance().ProgramFolder(), "Config.ini"));
    const int level = config.GetInt("All", "LogLevel", 2);
    // The drive's own log replaces the module's start-up log from here on.
    misc::CLog::Instance().Close();
    if (misc::CLog::Instance().Init(file, level, 5, 1, 2) == 0) {
        TANSY_LOG(misc::LOG_INFO, "*****虚拟盘初始化成功*****");
        g_logStarted = true;
    }
}

// The folder that holds the module (its skin package lies beside it).
std::string ModuleFolder()
{
    // The address of a function in this module leads to the module's own file, which may lie
    // elsewhere than the host's executable that HostBaseName reads.
    const std::string self = CComModules::PathOf(reinterpret_cast<const void*>(&HostBaseName));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

} // namespace
} // namespace folderobject

using namespace folderobject;

HRESULT CIVDShellFolder::FinalConstruct()
{
    XLOG_FUNC_TRACE("CIVDShellFolder::FinalConstruct");
    m_pidl = nullptr;
    // Office hosts are refused by their version; no such host exists here, so every host is accepted.
    return S_OK;
}

void CIVDShellFolder::FinalRelease()
{
    XLOG_FUNC_TRACE("CIVDShellFolder::FinalRelease");
    VDPidlMgr::Delete(m_pidl);
    m_pidl = nullptr;
    // The reference on the last view is given back here unless ForgetView has already done so.
    if (m_view) {
        m_view->Release();
        m_view = nullptr;
    }
}

void CIVDShellFolder::SetFolderList(LPCITEMIDLIST list)
{
    // The old list is freed before the new one is copied, so the argument must not be this
    // folder's own FolderList(). Null turns the object back into the junction.
    VDPidlMgr::Delete(m_pidl);
    m_pidl = list ? VDPidlMgr::Copy(list) : nullptr;
}

HRESULT CIVDShellFolder::GetClassID(CLSID* clsid)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::GetClassID");
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_IVDShellFolder;
    return S_OK;
}

HRESULT CIVDShellFolder::Initialize(PCIDLIST_ABSOLUTE pidl)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::Initialize");
    bool first = false;
    if (pidl) {
        // The lock covers only the test and the clone, so exactly one call becomes the first, and
        // the slow start-up below runs without holding it.
        std::lock_guard<std::mutex> guard(g_rootLock);
        if (!g_root) {
            g_root = ILClone(pidl);
            first = true;
        }
    }
    if (first) {
        ShellImageLists::Module().Create();
        // A picture cache that fails to start is logged and the start-up goes on; the exception
        // must not leave this COM method.
        try {
            ShellViewHelper::InitShellViewHelper();
        } catch (const ShellImageError& error) {
            TANSY_LOG(misc::LOG_ERROR, "the picture cache did not start (%d)", error.Code());
        }
        std::thread skin(&CIVDShellFolder::InitDUIThread);
        // Waits, so the attempt to open the skin is over before the settings are read and before
        // the host gets its answer.
        skin.join();
        const HRESULT settings = ::GetGlobalSettings();
        if (FAILED(settings)) {
            TANSY_LOG(misc::LOG_ERROR, "the cloud drive's class is not registered");
            return settings;
        }
    }
    // Reached by later calls and by calls with a null list too; StartLog returns at once when the
    // log is already running.
    StartLog();
    return S_OK;
}

// A skin that is already current makes this a no-op. The result is 0 even when the package does
// not open, which is only logged.
int CIVDShellFolder::InitDUIThread()
{
    // Absolute paths: the host's current folder is never changed.
    if (CurrentSkin())
        return 0;
    const std::string base = plat::Folders::Join(ModuleFolder(), "VDSkin");
    if (!OpenSkinW(plat::Folders::Join(base, "VDShellSkin.dui"), plat::Folders::Join(base, "VDShellDefault.skn")))
        TANSY_LOG(misc::LOG_ERROR, "the drive's skin package did not open: %s", base.c_str());
    return 0;
}

LPITEMIDLIST CIVDShellFolder::CopyNamespaceRoot()
{
    // The clone is made under the lock, and the caller frees it.
    std::lock_guard<std::mutex> guard(g_rootLock);
    return g_root ? ILClone(g_root) : nullptr;
}

HRESULT CIVDShellFolder::GetIDList(PIDLIST_ABSOLUTE* pidl)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::GetIDList");
    if (!pidl)
        return E_POINTER;
    // The junction has no list of its own and answers with a clone of the root; a cloud folder
    // answers with the root followed by its list. Before any root is known the junction gives null
    // with S_OK, so callers must test the pointer. The list belongs to the caller.
    std::lock_guard<std::mutex> guard(g_rootLock);
    *pidl = m_pidl ? ILCombine(g_root, m_pidl) : (g_root ? ILClone(g_root) : nullptr);
    return S_OK;
}

HRESULT CIVDShellFolder::GetCurFolder(PIDLIST_ABSOLUTE* pidl)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::GetCurFolder");
    return GetIDList(pidl);
}

HRESULT CIVDShellFolder::SetIDList(PCIDLIST_ABSOLUTE /*pidl*/)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::SetIDList");
    return E_NOTIMPL;
}

std::u16string CIVDShellFolder::GetUserID() const
{
    return CVDSignIn::Instance().GetUserID();
}

void CIVDShellFolder::SetUserID(const std::u16string& id)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::SetUserID");
    CVDSignIn::Instance().SetUserID(id);
}

std::u16string CIVDShellFolder::GetPassID() const
{
    XLOG_FUNC_TRACE("CIVDShellFolder::GetPassID");
    return CVDSignIn::Instance().GetPassID();
}

bool CIVDShellFolder::_InitLoginInfoFromRegistry()
{
    return CVDSignIn::Instance().InitLoginInfoFromRegistry();
}

HRESULT CIVDShellFolder::_Login()
{
    const HRESULT hr = CVDSignIn::Instance().Login();
    // Only S_OK itself counts as signed in; another success code is passed on without raising the
    // mark.
    if (hr == S_OK)
        m_signedIn = 1;
    return hr;
}

// Only builds the path, without creating the folder: account "100" gives
// "<documents>/Tansy/100/temp". The account is read on each call, so the path follows a change of
// user.
std::u16string CIVDShellFolder::GetTempDirectory()
{
    const std::string account = CVDSignIn::Instance().Account();
    const std::string path =
        plat::Folders::Join(plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/" + account), "temp");
    return plat::TextCodec::Utf8ToUtf16(path);
}

bool CIVDShellFolder::IsHostInExplorer()
{
    // The file manager here is the project's own shell host.
    static const bool host = [] {
        std::string name = HostBaseName();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name == "tansyhost";
    }();
    return host;
}
