// The requests the program and the drive's caches send a cloud view (copy-data codes through the
// view's endpoint, or posted within the process), each checked against its payload before it acts:
// overlays of shared items, re-listings, the sync folders' states, the side bar's report, the
// save-to-disk answer, the program's end.
#include "IVDShellView.h"

#include "IVDPidlEnumEx.h"
#include "IVDShellFolder.h"
#include "ShellHelper.h"
#include "Util.h"
#include "VDItemDelegate.h"
#include "VDListView.h"
#include "VDSignIn.h"
#include "VDViewMessages.h"

#include "Logger/FuncTrace.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "inc/server/src/ICatalog.h"
#include "platform/endpoint/CopyData.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/shellqt/WindowMessage.h"
#include "sdk/KestrelSdk.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <mutex>

namespace vdcommands {

constexpr uint32_t kFolderIdUnits = 256;
// A cloud id is at most 32 characters; a longer one names no item.
constexpr size_t kItemIdChars = vdpidl::kMaxIdChars + 1;
constexpr size_t kSyncFlagsBytes = 5 * sizeof(int32_t);

// Guards the pending selection below, which SetPendingSaveSelection replaces and SaveToDisk reads.
// The list belongs to this file once it is handed over.
std::mutex g_pendingLock;
PidlListNode* g_pendingSaveSelection = nullptr;

std::u16string IdOfFolder(LPCITEMIDLIST folder)
{
    // The buffer starts zeroed, so an item list for which GetID writes nothing gives an empty id.
    char16_t id[kFolderIdUnits] = {};
    uint32_t length = kFolderIdUnits;
    VDPidlMgr::GetID(folder, id, &length);
    return std::u16string(id);
}

// UTF-16 units of a payload, up to a terminator.
std::u16string Utf16Payload(const std::string& bytes)
{
    // Units are put together from byte pairs, low byte first, so the payload needs no alignment:
    // 41 00 gives 0x0041. An odd last byte is dropped, so 5 bytes give 2 units.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    const size_t end = text.find(u'\0');
    return end == std::u16string::npos ? text : text.substr(0, end);
}

// Narrow text up to its zero (the caches' ids are ASCII; other bytes are read as UTF-8).
std::string NarrowPayload(const std::string& bytes)
{
    return std::string(bytes.c_str());
}

uint32_t Ticks()
{
    // The 32-bit count wraps after about 49.7 days. ShellServerProc subtracts two of them
    // unsigned, which still gives the right span across one wrap.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void SendToProgram(uint64_t code, std::string bytes = {})
{
    // With no program endpoint present the message is dropped silently, and callers get no answer
    // either way.
    if (plat::EndpointClient::Exists(COMMAND_WINDOW_CLASS))
        plat::EndpointClient::SendToFirst(COMMAND_WINDOW_CLASS, plat::CopyData{code, 0, std::move(bytes)}, nullptr,
                                          plat::EndpointClient::kDefaultTimeoutMs);
}

} // namespace vdcommands


// Adds a share mark (1 or 2) to an overlay state while keeping its sync part. State 5 with mark 1
// gives 7, and 7 with mark 2 gives 9; the syncing counterpart runs 6, 10, 12. States 3, 9 and 12
// already carry both marks and stay as they are. Mark 0 answers 0 whatever the state was.
int CIVDShellView::ShareOverlayState(int state, int mark)
{
    if (mark == 0)
        return 0;
    const bool link = mark == 2;
    switch (state) {
    case 1: return link ? 3 : 1;
    case 2: return link ? 2 : 3;
    case 3: return 3;
    case 5: return link ? 8 : 7;
    case 6: return link ? 11 : 10;
    case 7: return link ? 9 : 7;
    case 8: return link ? 8 : 9;
    case 9: return 9;
    case 10: return link ? 12 : 10;
    case 11: return link ? 11 : 12;
    case 12: return 12;
    default: return link ? 2 : 1;
    }
}

// Splits a report at semicolons. "4;2;a.txt;x;;y" gives code 4, count 2, name "a.txt" and the
// syncing ids x and y. On false neither record nor syncing has been touched, since both are
// written after the checks on the field count and the code.
bool CIVDShellView::ParseSyncReport(const std::u16string& report, VDSyncStateRecord& record,
                                    std::vector<std::u16string>& syncing)
{
    const QStringList fields = QString::fromStdU16String(report).split(QLatin1Char(';'));
    // Code, count and current file come first; a report without them changes nothing.
    if (fields.size() < 3)
        return false;
    bool ok = false;
    const int code = fields[0].trimmed().toInt(&ok);
    if (!ok)
        return false;
    record = VDSyncStateRecord{};
    record.code = code;
    // "NULL" stands for an absent count, and text that is no number also gives 0, because toInt
    // answers 0 on failure.
    record.count = fields[1] == QLatin1String("NULL") ? 0 : fields[1].trimmed().toInt();
    const QString file = fields[2] == QLatin1String("NULL") ? QString() : fields[2];
    // The name is cut one unit short of the array, so the zero left by the reset of the record
    // still ends it.
    const std::u16string name = file.toStdU16String().substr(0, std::size(record.name) - 1);
    std::copy(name.begin(), name.end(), record.name);
    syncing.clear();
    for (qsizetype i = 3; i < fields.size(); ++i)
        if (!fields[i].isEmpty())
            syncing.push_back(fields[i].toStdU16String());
    return true;
}

void CIVDShellView::SetPendingSaveSelection(PidlListNode* selection)
{
    // Takes ownership of the list and frees the one held before, both under the lock, so
    // SaveToDisk cannot be reading a list while it is deleted. The caller must not free or keep
    // using what it passed.
    std::lock_guard lock(vdcommands::g_pendingLock);
    VDPidlMgr::DeleteList(vdcommands::g_pendingSaveSelection);
    vdcommands::g_pendingSaveSelection = selection;
}

void CIVDShellView::ReList()
{
    // The folder is listed anew from the server; the caches report the listing back (17, 410).
    if (!m_pidlFolder || !m_hwndList)
        return;
    // The kind is set before the fill is posted, because the list thread reads it at the start of
    // the fill. Kind 1 makes that fill empty the list first, and false lets the folder look beyond
    // its cache.
    m_nRefreshKind = 1;
    PostUpdateMainWnd(false);
}

void CIVDShellView::ChangeShareOverlay(const std::string& payload, int mark)
{
    const std::u16string id = vdcommands::Utf16Payload(payload);
    if (id.empty() || id.size() >= vdcommands::kItemIdChars) {
        TANSY_LOG(misc::LOG_ERROR, "a share mark for an id of %zu characters names no item", id.size());
        return;
    }
    if (!m_hwndList)
        return;
    // The id is looked for among the rows and the first match ends the search. The flag is changed
    // in the row's own item list, hence the const_cast; an id without a row changes nothing.
    for (int row = 0; row < m_hwndList->ItemCount(); ++row) {
        LPITEMIDLIST item = const_cast<LPITEMIDLIST>(m_hwndList->ItemData(row));
        if (!item || VDPidlMgr::IdOf(item) != id)
            continue;
        const int flags = VDPidlMgr::GetFlag(item);
        // The sync-folder bit is taken off before the table lookup and put back after it, since
        // ShareOverlayState knows plain states alone. A bound folder in state 5 that gets mark 1
        // ends as 7 with the bit still set.
        VDPidlMgr::SetFlag(item, ShareOverlayState(flags & ~VDFLAG_SYNC_FOLDER, mark) | (flags & VDFLAG_SYNC_FOLDER));
        // This tests the flags from before the change. A row that had none gets its new picture
        // through DrawOverlayIcon, which reads the state just written to the same item.
        if (flags == 0) {
            DrawOverlayIcon(item);
        } else {
            m_hwndList->SetItemOverlay(row, -1);
            m_hwndList->update();
        }
        return;
    }
}

void CIVDShellView::ApplySyncReport(const std::string& payload)
{
    const std::u16string report = vdcommands::Utf16Payload(payload);
    TANSY_LOG(misc::LOG_INFO, "各同步目录 速度 状态 %s\n  dwData=%d", QString::fromStdU16String(report).toUtf8().constData(),
              static_cast<int>(kSideBarStateCode));
    VDSyncStateRecord record;
    std::vector<std::u16string> syncing;
    if (!ParseSyncReport(report, record, syncing)) {
        TANSY_LOG(misc::LOG_ERROR, "a sync report without its code, count and file changes nothing");
        return;
    }
    // The ids named in the report are turned into id and state pairs, and each pair moves the
    // overlay of its row, if this view shows one.
    for (const auto& [id, state] : ReportSyncDirStates(syncing))
        DrawSyncDirStateOverlayIcon(QString::fromStdU16String(id).toStdString(), state);
    if (m_pSideBar) {
        // A report with code 4 and count 0 is not passed to the side bar. The message carries the
        // address of a local record, so it has to be sent and not posted.
        if (!(record.code == 4 && record.count == 0))
            SendWindowMessage(m_pSideBar, WM_VD_SIDEBAR_SYNCDIR_STATE, reinterpret_cast<WPARAM>(&record));
    } else {
        vdcommands::SendToProgram(VD_COPYDATA_VIEW_OPENED);
    }
}

// Copies the first pending item to the target named in the payload. It answers 1 for an empty
// target alone; a failed copy is reported to the program by its code and still answers 0.
int CIVDShellView::SaveToDisk(const std::string& payload)
{
    const std::string target = vdcommands::NarrowPayload(payload);
    if (target.empty())
        return 1;
    tagCopyContentCatalogParam request;
    request.msisdn = CVDSignIn::Instance().Account();
    request.newCatalogID = target;
    {
        // The lock covers just the reading of the selection. It is released before SyncCopy, so a
        // slow copy does not hold up SetPendingSaveSelection.
        std::lock_guard lock(vdcommands::g_pendingLock);
        // Only the first item of the selection is copied.
        if (vdcommands::g_pendingSaveSelection && vdcommands::g_pendingSaveSelection->pidl) {
            LPCITEMIDLIST first = vdcommands::g_pendingSaveSelection->pidl;
            const std::string path = CIVDPidlEnumEx::GetPidlPath(first);
            if (!path.empty()) {
                // The last item of the list decides whether the path goes in as content or as a
                // catalog, while the path itself is built from the whole list.
                if (VDPidlMgr::GetItemType(VDPidlMgr::GetLastItem(first)) == VDPIDL_CONTENT)
                    request.contentInfoList.push_back(path);
                else
                    request.catalogInfoList.push_back(path);
            }
        }
    }
    tagCopyContentCatalogRet result;
    const int code = SyncCopy(request, result);
    if (code != 0) {
        // The error code travels as the four raw bytes of an int32_t in the machine's own byte
        // order.
        const int32_t value = code;
        std::string bytes(sizeof value, '\0');
        std::memcpy(bytes.data(), &value, sizeof value);
        vdcommands::SendToProgram(VD_COPYDATA_SHARE_ERROR, bytes);
    }
    // The request counts as answered even when the copy failed, so a later share-change message is
    // ignored by this view. An empty target returned earlier and leaves the flag set.
    m_bChngeExist = false;
    return 0;
}

// Runs one request by its code. The answer is 1 for a null request or for a save without a target,
// and 0 otherwise, unknown codes and refused payloads included.
int CIVDShellView::ShellServerProc(const plat::CopyData* request)
{
    if (!request)
        return 1;
    const uint32_t start = vdcommands::Ticks();
    TANSY_LOG(misc::LOG_INFO, "云端推送任务开始时间：%u毫秒   pDataStruct->dwData=%d", start,
              static_cast<int>(request->dwData));
    const std::u16string folderId = vdcommands::IdOfFolder(m_pidlFolder);
    // Pushes and listings that arrive while a label is being edited set m_bRefreshDeferred and do
    // not fill, since a fill of kind 1 or 2 deletes the rows, the edited one among them.
    const bool editing = m_hwndList && m_hwndList->IsEditingLabel();
    switch (request->dwData) {
    case 0:
        if (VDPidlMgr::GetSpecialIndex(VDPidlMgr::GetLastItem(m_pidlFolder)) == VDSPECIAL_CLOUD_ROOT)
            ReList();
        break;
    case 1:
        ChangeShareOverlay(request->bytes, 1);
        break;
    case 2:
        ChangeShareOverlay(request->bytes, 2);
        break;
    case 3:
    case 5:
        ChangeShareOverlay(request->bytes, 0);
        break;
    case 4:
        for (int row = 0; m_hwndList && row < m_hwndList->ItemCount(); ++row) {
            LPITEMIDLIST item = const_cast<LPITEMIDLIST>(m_hwndList->ItemData(row));
            if (VDPidlMgr::GetItemType(item) == VDPIDL_SPECIAL &&
                VDPidlMgr::GetSpecialIndex(item) == VDSPECIAL_RECEIVED_SHARES) {
                VDPidlMgr::SetFlag(item, VDOVERLAY_NEW_FUNCTION);
                DrawOverlayIcon(item);
            }
        }
        break;
    case kPushMsgCode:
        TANSY_LOG(misc::LOG_INFO, "绑定或解绑同步目录推送消息处理 和 云端推送");
        if (!m_pidlFolder)
            break;
        if (editing) {
            m_bRefreshDeferred = true;
            break;
        }
        {
            const std::u16string fragment = vdcommands::Utf16Payload(request->bytes);
            TANSY_LOG(misc::LOG_INFO, "%s", QString::fromStdU16String(fragment).toUtf8().constData());
            // The payload may match any stretch of the folder's cloud path. An empty payload is
            // found in every path, so it lists the folder anew.
            if (VDPidlMgr::GetCloudPath(m_pidlFolder).find(fragment) != std::u16string::npos)
                ReList();
        }
        break;
    case kBoundContentCode:
        TANSY_LOG(misc::LOG_INFO, "绑定或解绑同步目录推送消息处理 和 云端推送");
        if (m_pidlFolder) {
            TANSY_LOG(misc::LOG_INFO, "%s", QString::fromStdU16String(vdcommands::Utf16Payload(request->bytes)).toUtf8().constData());
            ReList();
        }
        break;
    case kShellProxyChange:
        TANSY_LOG(misc::LOG_INFO, "SHELL_PRXOY_CHANGE In In In@@@@@@@");
        break;
    case kShellRefreshToken:
        TANSY_LOG(misc::LOG_INFO, "SHELL_REFRESH_TOKEN In In InRRRR");
        if (m_pFolder)
            m_pFolder->_InitLoginInfoFromRegistry();
        break;
    case kShellRefreshOpToken:
        TANSY_LOG(misc::LOG_INFO, "REFRESH_NIMBRA_OP_TOKEN");
        Util::initNimbraAndOPToken();
        break;
    case kSideBarStateCode:
        ApplySyncReport(request->bytes);
        break;
    case VD_COPYDATA_SHARE_CHANGE:
        // Every view hears the answer; only the one that asked for a target acts on it.
        if (m_bChngeExist && SaveToDisk(request->bytes) != 0)
            return 1;
        break;
    case kVDCatalogListedCode:
        // This code carries the id as narrow text, whereas the refresh code below sends UTF-16;
        // both are compared with the same UTF-16 folder id.
        if (QString::fromUtf8(vdcommands::NarrowPayload(request->bytes).c_str()).toStdU16String() != folderId)
            break;
        TANSY_LOG(misc::LOG_INFO, "Refresh By ID");
        if (editing) {
            m_bRefreshDeferred = true;
            break;
        }
        // Kind 2 empties the list like kind 1, but the fill is asked from the cache alone, where
        // the reported listing already stands.
        m_nRefreshKind = 2;
        PostUpdateMainWnd(true);
        break;
    case kVDCatalogRefreshCode: {
        const std::u16string id = vdcommands::Utf16Payload(request->bytes);
        TANSY_LOG(misc::LOG_INFO, "%s", QString::fromStdU16String(id).toUtf8().constData());
        if (id == folderId)
            Refresh();
        break;
    }
    case kProgramExitingCode:
        // The program ends: the drive's image work stops and the host's window closes.
        ShellHelper::ExitShellHelper();
        // The close is queued, so this handler returns before the window, and the view inside it,
        // starts to go.
        if (m_hwndBrowser)
            QMetaObject::invokeMethod(m_hwndBrowser->window(), "close", Qt::QueuedConnection);
        break;
    case kNetworkUpCode:
    case kNetworkDownCode:
        break; // the program tells every view; nothing here depends on the network's state
    case kSharesRepliedCode:
        if (Util::IsInRevShareDir(m_pidlFolder))
            ReList();
        break;
    case kSharesChangedCode:
        if (Util::IsCurRevShareDir(m_pidlFolder))
            Refresh();
        break;
    case kVDCatalogPageCode:
        if (QString::fromUtf8(vdcommands::NarrowPayload(request->bytes).c_str()).toStdU16String() != folderId)
            break;
        TANSY_LOG(misc::LOG_INFO, "Refresh By ID one page");
        // Asks for one further page. Kind 3 leaves the rows in place unless the page is the first,
        // and _FillListViewEx works out the range: 0 to 200 first, then 200 to 400.
        m_bOnePage = true;
        m_nRefreshKind = 3;
        PostUpdateMainWnd(true);
        break;
    case kSideBarMarksCode:
        // Exactly five 32-bit marks; any other length is no report.
        if (request->bytes.size() != vdcommands::kSyncFlagsBytes) {
            TANSY_LOG(misc::LOG_ERROR, "side-bar marks of %zu bytes are refused", request->bytes.size());
            break;
        }
        if (m_pSideBar) {
            // The bytes are copied into a real int32_t array, as the string's buffer is not one.
            // The array is a local, so the message must be handled before this block ends.
            int32_t marks[5];
            std::memcpy(marks, request->bytes.data(), sizeof marks);
            SendWindowMessage(m_pSideBar, WM_VD_SIDEBAR_SYNC_FLAGS, reinterpret_cast<WPARAM>(marks));
        }
        break;
    default:
        break;
    }
    const uint32_t end = vdcommands::Ticks();
    TANSY_LOG(misc::LOG_INFO, "云端推送任务结束时间：%u毫秒", end);
    TANSY_LOG(misc::LOG_INFO, "云端推送任务耗时：%u毫秒", end - start);
    return 0;
}
