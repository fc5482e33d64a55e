// The engine's notifications to the program's windows, and the members the task-list window calls
// beside them (Tansy.h).
//
// OnTansyiNotify runs on the engine's threads. It touches no window: it posts messages to the receivers
// the windows entered (CNotifyTargets) with copies of its own, sends texts to the virtual drive's views
// through their endpoints and queues overlay refreshes. A copy that is not posted is freed at once, so
// every copy is freed exactly once, by the window or here; the engine's own row is never passed on.
#include "app/GlobalConst.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include "Public/inc/Database/UIDdatabase.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/TextCodec.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/misc/TextLog.h"

#include <new>
#include <sys/stat.h>

using misc::LOG_DEBUG;
using misc::LOG_ERROR;
using misc::LOG_INFO;

// PostOnce sets this mark before it posts, so further disk-full notifications are dropped while
// one is waiting. The cloud-space mark below is separate, so a full local disk does not hold back
// the message about the cloud.
std::atomic<bool> g_bLocalDiskFullPosted{false};
std::atomic<bool> g_bCloudSpaceFullPosted{false};

namespace {

// A longer id is cut to its last 20 characters and a shorter one is left out; see
// SendPushMsg2VDWnd.
constexpr size_t kContentIdChars = 20;

// Takes over whatever wParam and lParam point to. Once it has returned, with either result, the
// caller must not use or free them.
bool Post(CNotifyTargets::Slot slot, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    if (theApp.m_notifyTargets.Post(slot, message, wParam, lParam))
        return true;
    // The message goes along because the same two integers hold different things: a row for one
    // message, two single bytes or a wide string for another.
    FreeNotifyPayload(message, wParam, lParam);
    return false;
}

// The row may be null, and a null extra travels as 0. On false the row is already freed.
bool PostToTaskList(unsigned message, tagTaskTableRow* row, int* extra)
{
    // The engine's extra lives only for the call (a reason on its stack): its value travels.
    return Post(CNotifyTargets::TaskList, message, reinterpret_cast<uintptr_t>(row), extra ? *extra : 0);
}

// Posts the disk-full message once until the window has handled it (and cleared the mark).
void PostOnce(std::atomic<bool>& posted, unsigned message, tagTaskTableRow* row, int* extra)
{
    // The window is looked for first, so without one the mark stays clear and a later notification
    // can still get through. The exchange tests and sets in one step: when two engine threads
    // arrive together, one gets false and posts, the other drops its row.
    if (!theApp.m_notifyTargets.HasTarget(CNotifyTargets::TaskList) || posted.exchange(true)) {
        delete row;
        return;
    }
    // The window can leave between the test above and the post. Post has freed the row by then, so
    // just the mark is taken back; deleting the row here would free it twice.
    if (!PostToTaskList(message, row, extra))
        posted = false;
}

void LogRow(const char* name, const tagTaskTableRow& row)
{
    TANSY_LOG(LOG_INFO,
              "CTansyApp::OnTansyiNotify[%s] iId=%d, FileId=%s, RelDir=%s, TaskType=%d, TaskState=%d", name,
              row.ID, row.FILE_ID.c_str(), row.REL_DIR.c_str(), row.TYPE, row.STATE);
}

// The local path whose overlay a task's change touches: a folder's ends with "/"; a path that is gone
// is taken for a folder when its name has no extension.
std::string OverlayPathOf(const tagTaskTableRow& row, IDatabase& db)
{
    // NEW_DIR wins when it is filled in. The ending matters later: UpdataWorkItem2 tells a folder
    // from a file by the final slash and refreshes the views of folders only.
    std::string path = db.RemoteToLocalPath(row.NEW_DIR.empty() ? row.REL_DIR : row.NEW_DIR);
    if (path.empty() || path.back() == '/')
        return path;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            path += '/';
        return path;
    }
    // The search for a dot starts after the last slash, so dots in parent folders do not count.
    // "/sync/a.b/notes" has its last slash at 9, is searched from 10 and becomes
    // "/sync/a.b/notes/"; "/sync/a.b/x.txt" stays as it is.
    const size_t slash = path.rfind('/');
    if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        path += '/';
    return path;
}

// A text to the virtual drive's views as UTF-16LE with its terminator.
void SendTextToVDViews(uint64_t code, const std::u16string& text)
{
    // Each unit is split by hand, low byte first, so the result does not depend on the machine's
    // byte order: U+4E2D becomes 2D 4E. A text of n units gives 2n + 2 bytes.
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    bytes.append(2, '\0');
    plat::EndpointClient::SendToEach(VD_VIEW_CLASS, {code, 0, bytes});
}

} // namespace

// Works in two stages. The first switch takes the codes whose param is not a task row and returns;
// for the rest param is copied as a tagTaskTableRow before the code is looked at again. A new code
// with another kind of param must therefore go into the first switch. The result is 1 on every
// path.
int CTansyApp::OnTansyiNotify(int code, void* param, int* extra)
{
    CNotifyTargets& targets = theApp.m_notifyTargets;
    switch (code) {
    case TANSYI_NOTIFY_UNBIND_SYNCDIR:
        // The folder id's text is ours: the window frees it, or we do when there is none.
        Post(CNotifyTargets::TaskList, WM_TASK_REMOVE_ALL, reinterpret_cast<uintptr_t>(param), 0);
        return 1;
    case TANSYI_NOTIFY_CLOUD_UNBIND:
        // Here param is a char array that this call owns. It is copied and released with delete[]
        // before the callback runs, so nothing the callback does can leak it.
        if (param) {
            const std::string path(static_cast<const char*>(param));
            delete[] static_cast<char*>(param);
            TANSY_LOG(LOG_INFO, "CTansyApp::OnTansyiNotify[TANSYI_NOTIFY_CLOUD_UNBIND] %s", path.c_str());
            if (theApp.m_annulSync)
                theApp.m_annulSync(path);
        }
        return 1;
    case TANSYI_NOTIFY_SCAN_SIDEBAR:
        if (targets.HasTarget(CNotifyTargets::TaskList)) {
            // Both arguments are read as single bytes, extra too, although it is declared as int*.
            // The window gets heap copies because the message is handled after this call may have
            // ended.
            auto* begin = new uint8_t(param ? *static_cast<const uint8_t*>(param) : 0);
            auto* pending = new uint8_t(extra ? *reinterpret_cast<const uint8_t*>(extra) : 0);
            Post(CNotifyTargets::TaskList, WM_SCAN_COMPARE, reinterpret_cast<uintptr_t>(begin),
                 reinterpret_cast<intptr_t>(pending));
        }
        return 1;
    case TANSYI_NOTIFY_SCANRMOTESTART:
        TANSY_LOG(LOG_INFO, "GetMessage: TANSYI_NOTIFY_SCANRMOTESTART");
        // Runs to its end on the engine's thread, including LookOverSyncState, which can wait 300
        // ms after it has written the state file.
        theApp.SetSideBarSyncIconState(1, 0, "", "");
        return 1;
    case TANSYI_NOTIFY_SCANRMOTEEND:
        TANSY_LOG(LOG_INFO, "GetMessage: TANSYI_NOTIFY_SCANRMOTEEND");
        theApp.SetSideBarSyncIconState(2, 0, "", "");
        return 1;
    default:
        break;
    }

    // From here on each case must either hand the row on or delete it, once. It is null when the
    // engine gave no param.
    tagTaskTableRow* row = nullptr;
    if (param) {
        row = new (std::nothrow) tagTaskTableRow(*static_cast<const tagTaskTableRow*>(param));
        if (!row) {
            TANSY_LOG(LOG_ERROR, "CTansyApp::OnTansyiNotify pNewTaskInfo = new TASK_TABLE_ROW失败！");
            return 1;
        }
    }

    switch (code) {
    case TANSYI_NOTIFY_TASK_LOADED:
        PostToTaskList(WM_TASK_INIT, row, extra);
        break;
    case TANSYI_NOTIFY_TASK_PROGRESS:
        PostToTaskList(WM_TASK_CURTASK_CHANGE, row, extra);
        break;
    case TANSYI_NOTIFY_TASK_STATE:
        // Logging and the overlay come before the post: afterwards the row belongs to the window,
        // which may already have freed it.
        if (row) {
            LogRow("TANSYI_NOTIFY_TASK_STATE", *row);
            if (IDatabase* db = theApp.UIDatabase(); db && theApp.IsShellHelperStarted())
                theApp.UpdataItemState(OverlayPathOf(*row, *db));
        }
        PostToTaskList(WM_TASK_CHANGE, row, extra);
        break;
    case TANSYI_NOTIFY_TASK_ADD:
        if (row && targets.HasTarget(CNotifyTargets::TaskList))
            LogRow("TANSYI_NOTIFY_TASK_ADD", *row);
        PostToTaskList(WM_TASK_ADD, row, extra);
        break;
    case 2053:
        PostToTaskList(WM_TASK_REMOVE_ONE, row, extra);
        break;
    case 2055:
        PostToTaskList(WM_TASK_LOCAL_COUNT, row, extra);
        break;
    case TANSYI_NOTIFY_TASK_PUSHMSG2VD: {
        delete row;
        // For this code extra is no number but a UTF-16 text ending in a zero unit, so it must not
        // go through PostToTaskList, which would read an int from it.
        const auto* ids = reinterpret_cast<const char16_t*>(extra);
        if (!ids) {
            TANSY_LOG(LOG_INFO, "CTansyApp::OnTansyiNotify[TANSYI_NOTIFY_TASK_PUSHMSG2VD] param is null.");
        } else if (!*ids) {
            TANSY_LOG(LOG_INFO, "CTansyApp::OnTansyiNotify[TANSYI_NOTIFY_TASK_PUSHMSG2VD] remoteid is null.");
        } else {
            const std::string list = plat::TextCodec::Utf16ToUtf8(ids);
            TANSY_LOG(LOG_INFO, "Begin call SendPushMsg2VDWnd, param:%s", list.c_str());
            // Must be set before the call, which reads it to choose between kPushMsgCode and
            // kBoundContentCode.
            theApp.m_bPushMsgToVD = true;
            theApp.SendPushMsg2VDWnd(Utf8ToWide(list));
        }
        break;
    }
    case TANSYI_NOTIFY_CAL:
        delete row;
        if (targets.HasTarget(CNotifyTargets::Settings)) {
            TANSY_LOG(LOG_INFO, "Push TANSYI_NOTIFY_CAL, StartCalendarSync!");
            // Goes to the settings window, not the task list. Both values are plain numbers, so
            // the row has no receiver and is deleted above.
            Post(CNotifyTargets::Settings, WM_START_CAL_SYNC, 2, extra ? *extra : 0);
        }
        break;
    case TANSYI_NOTIFY_SCANLOCAL_COUNT:
        PostToTaskList(WM_TASK_SCANLOCAL_COUNT, row, extra);
        break;
    case TANSYI_NOTIFY_DISK_FULL:
        PostOnce(g_bLocalDiskFullPosted, WM_LOCAL_DISK_FULL, row, extra);
        break;
    case TANSYI_NOTIFY_SPACE_FULL:
        PostOnce(g_bCloudSpaceFullPosted, WM_CLOUD_DISK_FULL, row, extra);
        break;
    case TANSYI_NOTIFY_LOCAL_CHANGE:
        PostToTaskList(WM_TASK_ZERO_CONTENT_FILE, row, extra);
        break;
    case TANSYI_NOTIFY_FILE_SIZE_INVALID:
        PostToTaskList(WM_TASK_ABOVE_4G_FILE, row, extra);
        break;
    case TANSYI_NOTIFY_DIR_TOO_DEEP:
        PostToTaskList(WM_TASK_OVER_DIRECTORY_NUM, row, extra);
        break;
    case TANSYI_NOTIFY_TASK_FAIL:
        PostToTaskList(WM_TASK_FAILED, row, extra);
        break;
    case TANSYI_NOTIFY_PAUSED:
        delete row;
        PostToTaskList(WM_TASK_PAUSE_END, nullptr, extra);
        break;
    default:
        delete row;
        break;
    }
    return 1;
}

void CTansyApp::RefreshScanAndCompareTipsInfo(bool begin)
{
    if (!m_notifyTargets.HasTarget(CNotifyTargets::TaskList))
        return;
    // The text is an empty string on the heap, owned by the message. The test above avoids
    // allocating it for nobody.
    Post(CNotifyTargets::TaskList, WM_SHOW_TIPS, begin ? 14 : 15,
         reinterpret_cast<intptr_t>(new std::wstring));
}

std::wstring CTansyApp::TaskTimeLeftText(uint64_t bytesLeft, double speed)
{
    // A speed of zero or below gives 0 seconds instead of a division by zero. Smaller units are
    // cut off, not rounded: 10,000,000 bytes at 2,000 a second are 5,000 seconds, shown as 1 hour
    // 23 minutes without the remaining 20 seconds. Seconds appear only below one minute.
    const int64_t seconds = speed > 0 ? static_cast<int64_t>(static_cast<double>(bytesLeft) / speed) : 0;
    const int hours = static_cast<int>(seconds / 3600);
    const int minutes = static_cast<int>(seconds % 3600 / 60);
    std::string text;
    if (hours && minutes)
        text = FormatString("%d小时%d分钟", hours, minutes);
    else if (hours)
        text = FormatString("%d小时", hours);
    else if (minutes)
        text = FormatString("%d分钟", minutes);
    else
        text = FormatString("%d秒", static_cast<int>(seconds % 60));
    return Utf8ToWide(text);
}

// Returns 0 whether or not anything was sent, so callers cannot learn the outcome from it.
int CTansyApp::SendPushMsg2VDWnd(const std::wstring& contentIds)
{
    if (contentIds.empty()) {
        TANSY_LOG(LOG_DEBUG, "func SendPushMsg2VDWnd, content is null.");
        return 0;
    }
    std::wstring ids;
    size_t start = 0;
    for (;;) {
        const size_t comma = contentIds.find(L',', start);
        // The last piece has no comma after it; npos as the length then takes the rest of the
        // text. A comma at the very end yields an empty piece, which is logged and skipped.
        const std::wstring piece =
            contentIds.substr(start, comma == std::wstring::npos ? comma : comma - start);
        // Keeps the tail of the id: from 24 characters the first 4 are dropped.
        if (piece.size() >= kContentIdChars)
            ids += piece.substr(piece.size() - kContentIdChars) + L",";
        else
            TANSY_LOG(LOG_INFO, "SendPushMsg2VDWnd(), error contentid:%s!", WideToUtf8(piece).c_str());
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    // Reached when every piece was too short. The return also protects pop_back, which must not be
    // called on an empty string.
    if (ids.empty())
        return 0;
    ids.pop_back();
    SendTextToVDViews(m_bPushMsgToVD ? kPushMsgCode : kBoundContentCode,
                      plat::TextCodec::Utf8ToUtf16(WideToUtf8(ids)));
    return 0;
}

void CTansyApp::SetSideBarSyncIconState(int state, int number, const std::string& first,
                                        const std::string& second)
{
    const std::string text = m_sideBar.Rebuild(state, number, first, second);
    // An empty text ends the call here: nothing is sent, the sync folders' state is not looked
    // over and the marks stay as they were.
    if (text.empty())
        return;
    SendTextToVDViews(kSideBarStateCode, plat::TextCodec::AnsiToUtf16(text));
    LookOverSyncState();
    m_sideBar.UpdateMarks(state);
}

IDatabase* CTansyApp::UIDatabase() const
{
    // A source that has been set takes precedence over the engine's database. The result can be
    // null, so callers test it.
    return m_uiDatabaseSource ? m_uiDatabaseSource() : TANSYI_GetUIDB();
}

// False also when there is no database; value is then left untouched.
bool CTansyApp::GetUserConfig(const std::string& key, std::string& value)
{
    IDatabase* db = UIDatabase();
    return db && db->GetConfigValue(key, value);
}

void CTansyApp::GetSyncInfo(std::vector<tagTaskTableRow>& finished, std::vector<tagTaskTableRow>& failed)
{
    // Without a database both lists stay as the caller passed them, which looks the same as having
    // no tasks.
    if (IDatabase* db = UIDatabase()) {
        db->GetFinishedTasks(finished);
        db->GetFailedTasks(failed);
    }
}

void CTansyApp::GetCalSyncRecInfo(std::vector<tagCalSynRecRow>& records)
{
    if (IDatabase* db = UIDatabase())
        db->GetCalSyncRecords(records);
}
