// The overlay-state pipe server's start and stop, the refresh of the shell host's views after item
// changes, and the sync folders' state file (Tansy.h).
//
//   engine threads ─ UpdataItemState ─► pending set (sync-path lock) + item-change event
//   pipe server thread ─ burst over ─► cache rebuilt, UpdataExplorer ─► refresh thread: UpdataWorkItem2
//        ─► kItemChanged for each item and its parents below the sync folder, kRefreshView per folder
//
// The views' refresh runs on a thread of its own, never on the GUI thread, except the last one at
// shutdown.
#include "app/OverlayPipeServer.h"
#include "app/ShellViews.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/Folders.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"

#include <cstring>
#include <thread>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Held by the virtual drive while a local sync disk view is open.
constexpr char kSyncDiskViewOpenLock[] = "EVENT_SYNVD_OPEN";
// Lets the views' extension read the state file before the views are told.
constexpr auto kStateFileSettle = std::chrono::milliseconds(300);

} // namespace

int CTansyApp::ShellHelperInit()
{
    if (m_nShellStarted.exchange(1) == 1)
        return 1;
    if (!m_bChangeEventOpen) {
        if (!m_changeEvent.Create(COverlayPipeServer::kChangeEventName, false)) {
            TANSY_LOG(LOG_ERROR, "ShellHelperInit: the item-change event cannot be made");
            return 1;
        }
        m_bChangeEventOpen = true;
    }
    m_pRefreshQueue = std::make_unique<plat::SerialQueue>();
    COverlayPipeServer::Hooks hooks;
    hooks.database = [this] { return UIDatabase(); };
    hooks.isFiltered = [](const std::string& path) {
        return TANSYI_IsFilterFile(plat::TextCodec::Utf8ToUtf16(path).c_str()) != 0;
    };
    hooks.syncPaths = [this] {
        std::lock_guard<std::mutex> lock(m_syncPathLock);
        return m_vecSyncPath;
    };
    hooks.refreshViews = [this] { UpdataExplorer(); };
    m_pShellServer = std::make_unique<COverlayPipeServer>(std::move(hooks), COverlayPipeServer::Settings{});
    if (const int rc = m_pShellServer->Start(); rc != 0) {
        TANSY_LOG(LOG_ERROR, "ShellHelperInit: the overlay pipe cannot be served (%s)", strerror(rc));
        m_pShellServer.reset();
        return 1;
    }
    UpdataExplorer();
    return 1;
}

void CTansyApp::ShellHelperUninit()
{
    if (!m_nShellStarted)
        return;
    // The server first: its thread queues refreshes.
    m_pShellServer.reset();
    m_pRefreshQueue.reset();
    UpdataWorkItem("");
    m_nShellStarted = 0;
}

void CTansyApp::UpdataItemState(const std::string& path)
{
    if (!IsShellHelperStarted())
        return;
    if (!path.empty()) {
        std::lock_guard<std::mutex> lock(m_syncPathLock);
        m_setPendingRefresh.insert(path);
    }
    if (m_bChangeEventOpen)
        m_changeEvent.Set();
}

void CTansyApp::UpdataExplorer()
{
    if (m_pRefreshQueue)
        m_pRefreshQueue->Post([this] { UpdataWorkItem2(); });
}

void CTansyApp::UpdataWorkItem2()
{
    std::vector<std::string> items;
    std::vector<std::string> folders;
    bool everything = false;
    {
        std::lock_guard<std::mutex> lock(m_syncPathLock);
        everything = m_setPendingRefresh.empty();
        for (const std::string& pending : m_setPendingRefresh) {
            const bool isFolder = pending.size() > 1 && pending.back() == '/';
            for (const std::string& root : m_vecSyncPath) {
                const std::string prefix = root + "/";
                std::string item = isFolder ? pending.substr(0, pending.size() - 1) : pending;
                bool sent = false;
                // The item, then each parent folder below the sync folder (not the sync folder itself).
                while (item.size() > prefix.size() && item.compare(0, prefix.size(), prefix) == 0) {
                    items.push_back(item);
                    sent = true;
                    item.resize(item.rfind('/'));
                }
                if (sent)
                    break;
            }
            if (isFolder)
                folders.push_back(pending);
        }
        m_setPendingRefresh.clear();
    }
    for (const std::string& item : items)
        CShellViews::NotifyItemChanged(item);
    if (everything)
        UpdataWorkItem("");
    for (const std::string& folder : folders)
        UpdataWorkItem(folder);
}

void CTansyApp::UpdataWorkItem(const std::string& folder)
{
    std::vector<std::string> syncPaths;
    {
        std::lock_guard<std::mutex> lock(m_syncPathLock);
        syncPaths = m_vecSyncPath;
    }
    if (!syncPaths.empty())
        CShellViews::RefreshViews(folder, syncPaths);
}

void CTansyApp::UpdataAllView()
{
    if (!IsShellHelperStarted() || !m_pShellServer)
        return;
    COverlayPipeServer* server = m_pShellServer.get();
    plat::SerialQueue* queue = m_pRefreshQueue.get();
    server->Post([this, server, queue] {
        server->ReloadCache();
        queue->Post([this] { UpdataWorkItem(""); });
    });
}

void CTansyApp::FlashSynFolder()
{
    IDatabase* db = UIDatabase();
    if (!db)
        return;
    std::vector<tagSyncDirRow> bindings;
    db->GetSyncDirMaps(bindings);
    if (bindings.empty()) {
        std::lock_guard<std::mutex> lock(m_syncPathLock);
        bindings.swap(m_vecSavedBindings);
    }
    for (const tagSyncDirRow& binding : bindings)
        CShellViews::NotifyItemChanged(binding.LOCAL_PATH);
}

void CTansyApp::LookOverSyncState()
{
    if (!plat::NamedMutex::IsHeld(kSyncDiskViewOpenLock))
        return;
    IDatabase* db = UIDatabase();
    if (!db)
        return;
    std::vector<tagSyncDirRow> bindings;
    db->GetSyncDirMaps(bindings);
    SyncDirStates states;
    for (const tagSyncDirRow& binding : bindings)
        states[plat::TextCodec::Utf8ToUtf16(binding.LOCAL_PATH)] =
            db->GetUnfinishedTaskCount(binding.REMOTE_ID) != 0 ? 1 : 2;
    UpSyncDirStateForSyncThread(&states);
}

int CTansyApp::UpSyncDirStateForSyncThread(const SyncDirStates* states)
{
    if (!states)
        return 0;
    std::lock_guard<std::mutex> lock(m_stateFileLock);
    if (!m_syncDirConfigLock.IsLocked() && !m_syncDirConfigLock.TryLock())
        TANSY_LOG(LOG_INFO, "EVENT_OF_SYNCDIR_CONFIG_NAME is held by another program");
    const CSyncDirStateFile file(SyncDirStateFilePath());
    if (!m_bStateFileWritten || file.Read() != *states) {
        if (!file.Write(*states))
            TANSY_LOG(LOG_ERROR, "SyncDirStateFile.dat cannot be written: %s", file.Path().c_str());
        std::this_thread::sleep_for(kStateFileSettle);
        CShellViews::SettingChanged();
    }
    m_bStateFileWritten = true;
    return 0;
}

std::string CTansyApp::SyncDirStateFilePath() const
{
    const std::string folder = plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy");
    plat::Folders::MakeDirs(folder, 0700);
    return plat::Folders::Join(folder, "SyncDirStateFile.dat");
}
