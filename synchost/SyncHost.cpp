/*
 * Runs the sync engine from a console process and owns the order in which SDK, sign-in and engine
 * are brought up and taken down. Signing in yields the login data the engine needs; then the cloud
 * folder is looked up or made and bound to the resolved local path, and after that watching and
 * tasks start. The main thread then sleeps until a stop signal, while notifications are printed
 * through a callback that has no object and so reaches the printer through a global. Stop signals
 * must be blocked before threads exist, because they are collected by waiting and not by a
 * handler.
 */
#include "synchost/SyncHost.h"

#include "Public/inc/Database/UIDdatabase.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/TaskFailDetail.h"
#include "engine/tansyi.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "sdk/KestrelSdk.h"
#include "synchost/NotifyText.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <limits.h>
#include <memory>
#include <mutex>
#include <stdlib.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The cloud disk's root folder has this fixed id.
constexpr const char* kRootCatalog = "00019700101000000001";
constexpr const char* kSyncCatalogType = "7";
constexpr const char* kDeviceId = "PC-SYNCHOST-1";
constexpr int kRetryMs = 5000;
constexpr int kPageSize = 200;

// Keeps lines from the notification callback and from the main flow from mixing.
std::mutex g_sayLock;
// Set before the engine is given the callback, so the callback finds it ready and it needs no lock
// of its own.
std::unique_ptr<CNotifyPrinter> g_printer;

std::u16string U16(const std::string& text)
{
    return plat::TextCodec::Utf8ToUtf16(text);
}

std::string Described(int code)
{
    const std::string text = ErrorCodeDesMap::GetErrorCodeDes(code);
    return std::to_string(code) + (text.empty() ? "" : " (" + text + ")");
}

} // namespace

void HostSay(const std::string& line)
{
    const time_t now = time(nullptr);
    tm local = {};
    localtime_r(&now, &local);
    char stamp[16];
    strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    std::lock_guard<std::mutex> lock(g_sayLock);
    std::printf("%s %s\n", stamp, line.c_str());
    // Flushed line by line, since output to a pipe or file is otherwise held back in a buffer.
    std::fflush(stdout);
}

// The mask is inherited by threads started later. A blocked signal stays pending until
// StopRequested collects it; unblocked, its default action would end the process without the
// shutdown steps in Run.
void CSyncHost::BlockStopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool CSyncHost::StopRequested(int ms)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Split because the nanosecond part must stay below one second: 1500 ms becomes 1 s and
    // 500000000 ns.
    const timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    // A signal number is above 0; a timeout or an interrupted wait gives -1 and counts as no
    // request. A signal reported here is used up, so the caller has to act on it.
    return sigtimedwait(&set, nullptr, &wait) > 0;
}

int CSyncHost::OnNotify(int code, void* param, int* extra)
{
    if (g_printer) {
        // Called even for notifications that end up silent, because Text also frees the texts
        // handed over.
        const std::string line = g_printer->Text(code, param, extra);
        if (!line.empty())
            HostSay(line);
    }
    return 0;
}

int CSyncHost::SignIn(ThirdPartyAasLoginRsp& response)
{
    // Until the sign-in server answers at all, the host waits: a local cloud started a moment later is
    // met; a refusal afterwards is final.
    while (GetInternerServer() != 0) {
        HostSay("cannot reach the sign-in server; retrying in " + std::to_string(kRetryMs / 1000) + " s");
        if (StopRequested(kRetryMs))
            return 2;
    }
    // A token takes precedence over a password. This path leaves response untouched, so Run finds
    // no device id and no push addresses in it.
    if (!m_options.token.empty()) {
        if (SetTokenInfo(m_options.account, m_options.token, kDeviceId) != 0) {
            HostSay("the token was not taken");
            return 1;
        }
        HostSay("signed in with a token as " + m_options.account +
                " (no push addresses: changes on the "
                "cloud arrive with the periodic scan)");
        return 0;
    }
    ThirdPartyAasLoginPara request;
    request.strMsisdn = m_options.account;
    request.strCredential = m_options.password;
    request.strPintype = "9"; // a typed password
    const int result = thirdlogin(request, response, nullptr, nullptr);
    if (result != 0) {
        HostSay("sign-in refused: " + Described(result));
        return 1;
    }
    HostSay("signed in as " + m_options.account);
    return 0;
}

bool CSyncHost::FindOrMakeCloudFolder(std::string& folderId)
{
    for (int first = 1;; first += kPageSize) {
        tagGetDiskParam page;
        page.MSISDN = m_options.account;
        page.catalogID = kRootCatalog;
        // Positions count from 1 and include both ends: 1 to 200, then 201 to 400.
        page.startNumber = std::to_string(first);
        page.endNumber = std::to_string(first + kPageSize - 1);
        tagGetDiskRet ret;
        // A failed listing must not fall through to the creation below, as the folder may exist on
        // a page that was not read.
        if (const int result = SyncLs(page, ret); result != 0) {
            HostSay("cannot list the cloud disk: " + Described(result));
            return false;
        }
        for (const tagCatalogInfo& folder : ret.catalogList) {
            if (folder.catalogName == m_options.cloudFolder) {
                folderId = folder.catalogID;
                return true;
            }
        }
        // Files fill a page as well as folders: 150 folders and 50 files make a full page, so the
        // search goes on. Counting folders alone would end it early and make a second folder of
        // that name.
        const size_t received = ret.catalogList.size() + ret.contentList.size();
        if (received < static_cast<size_t>(kPageSize))
            break;
    }
    tagCreateCatalogParam make;
    make.parentcatalogID = kRootCatalog;
    make.newcatalogName = m_options.cloudFolder;
    make.ownerMSISDN = m_options.account;
    make.catalogType = kSyncCatalogType;
    tagCreateCatalogRet made;
    // An answer without an id counts as a failure too, since there would be nothing to bind.
    if (const int result = SyncMkdir(make, made); result != 0 || made.catalogInfo.catalogID.empty()) {
        HostSay("cannot make the cloud folder \"" + m_options.cloudFolder + "\": " + Described(result));
        return false;
    }
    folderId = made.catalogInfo.catalogID;
    HostSay("made the cloud folder \"" + m_options.cloudFolder + "\"");
    return true;
}

bool CSyncHost::BindFolder(const std::string& folderId)
{
    // Through the GUI's database interface, as the program reads it: the engine exports no table class.
    IDatabase* const db = TANSYI_GetUIDB();
    std::vector<tagSyncDirRow> bindings;
    // Both the cloud id and the local path must match. Without a database, or when it cannot be
    // read, the pair counts as not bound and the bind call decides.
    const bool boundBefore = db && db->GetSyncDirMaps(bindings) &&
                             std::any_of(bindings.begin(), bindings.end(), [&](const tagSyncDirRow& row) {
                                 return row.REMOTE_ID == folderId && row.LOCAL_PATH == m_localPath;
                             });
    if (boundBefore) {
        HostSay("syncing " + m_localPath + " with \"" + m_options.cloudFolder + "\" (bound before)");
        return true;
    }
    const int result = TANSYI_BindSyncDir(U16(folderId).c_str(), U16(m_localPath).c_str(), u"0", false);
    if (result != 0) {
        HostSay(result == -1 ? "cannot bind " + m_localPath +
                                   ": the cloud folder or the local folder is bound elsewhere already"
                             : "cannot bind " + m_localPath + ": no user database");
        return false;
    }
    HostSay("syncing " + m_localPath + " with \"" + m_options.cloudFolder + "\"");
    return true;
}

int CSyncHost::Run()
{
    if (!plat::Folders::MakeDirs(m_options.syncDir, 0755)) {
        HostSay("cannot make the folder " + m_options.syncDir);
        return 1;
    }
    char real[PATH_MAX];
    // The folder has to exist for realpath, hence the creation above. The absolute path free of
    // links is the one bound and compared, so another spelling of the same folder finds the
    // earlier binding.
    if (!realpath(m_options.syncDir.c_str(), real)) {
        HostSay("cannot resolve the folder " + m_options.syncDir);
        return 1;
    }
    m_localPath = real;

    const std::string logDir = plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/log");
    plat::Folders::MakeDirs(logDir, 0700);
    if (!init(logDir.c_str(), 0, m_options.configDir.empty() ? nullptr : m_options.configDir.c_str(), 0)) {
        HostSay("the SDK did not start");
        return 1;
    }
    ThirdPartyAasLoginRsp login;
    // A stop during the wait for the server is a normal end with exit code 0. The engine is not up
    // yet, so there is nothing to take down.
    if (const int signedIn = SignIn(login); signedIn != 0)
        return signedIn == 2 ? 0 : 1;

    // Must precede TANSYI_Initialize, which receives the callback that uses it.
    g_printer = std::make_unique<CNotifyPrinter>(m_options.verbose);
    if (TANSYI_Initialize(&CSyncHost::OnNotify) != 0 ||
        TANSYI_InitUserEnv(U16(m_options.account).c_str()) != 0) {
        HostSay("the sync engine did not start; see " + logDir);
        return 1;
    }
    // The push clients sign in as the device the sign-in named (the SDK sends the same id with every
    // request), so the service tells this host nothing of its own changes and every other device of the
    // account of them. A token hand-over names none: the SDK's is this host's.
    if (login.strDeviceId.empty())
        login.strDeviceId = kDeviceId;
    TANSYI_SetAasRsp(login);

    if (CUserDB* db = TANSYI_GetUserDB()) {
        for (const auto& [name, value] : m_options.settings) {
            tagNameValueRow row;
            row.strName = name;
            // The lookup tells whether to update or insert. It can fill the row with the stored
            // value, so the new value is assigned after it.
            const bool stored = db->SelectConfigTable(row);
            row.strValue = value;
            if (!(stored ? db->UpdateConfigTable(row) : db->InsertConfigTable(row)))
                HostSay("the setting " + name + " was not stored");
        }
    }
    int exitCode = 1;
    std::string folderId;
    if (FindOrMakeCloudFolder(folderId) && BindFolder(folderId)) {
        TANSYI_InitSurveillance();
        TANSYI_RunTask();
        // Push needs an address from the sign-in; without one the periodic scan has to bring the
        // cloud's changes.
        if (!login.serverinfo.strXmppAddr.empty() || !login.serverinfo.strBoshUrl.empty())
            TANSYI_StartXmppClient();
        HostSay("running; Ctrl-C stops");
        // The hour is just the length of one wait; a timeout starts the next one.
        while (!StopRequested(60 * 60 * 1000)) {
        }
        HostSay("stopping");
        exitCode = 0;
    }
    // Also reached when the cloud folder or the binding failed, since the engine is already up by
    // then; exitCode stays 1 in that case.
    TANSYI_StopSync();
    TANSYI_DestroyUserEnv();
    TANSYI_Destroy();
    return exitCode;
}
