// The hidden command window "WND_MSG_BRINDLE_TANSY" (Tansy.h): the shell modules' commands, the verb
// document of the context menu, and the item lists of the share and version windows.
//
//   peer (same user only) ─► endpoint ─► GUI thread: ShellServerProc ─► answer (code 1: the item's state)
//                                                        └─► queued: the command's launcher, box or action
//
// A request is answered before anything it asks for runs: a box or a window opened inside the handler
// would keep the sender waiting until its time-out and let further requests in through the box's loop.
#include "app/GlobalConst.h"
#include "app/LoginUserInfo.h"
#include "app/OverlayPipeServer.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/TextCodec.h"
#include "platform/markup/Markup.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/GuiCalls.h"
#include "skin/UIMessageBox.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using misc::LOG_ERROR;
using misc::LOG_INFO;
using misc::LOG_TRACE;

namespace {

// Answered when there is no state to report: the path is filtered, lies below no sync folder, the
// cache gives a negative value, or the database or pipe server does not exist yet.
constexpr int kNoState = 7;
// The id of a local item that has no cloud id yet.
constexpr char kLocalItemId[] = "-200";
// Keys handed to RecordUserBehavior. Both link verbs share one key and both upload verbs another,
// so the record does not tell the verbs of a pair apart.
constexpr char kSyncSetRecord[] = "30300311";
constexpr char kShareLinkRecord[] = "30300603";
constexpr char kUploadRecord[] = "30300070";
constexpr char kAnnulQuestion[] = "该文件夹将不再和云端文件夹同步文件，确定取消同步？";
constexpr char kCantUploadText[] = "上传的文件夹中含有同步文件夹，请重新选择";
constexpr char kNotSyncedText[] = "文件尚未同步完成，请稍后再试！";
constexpr char kOpenFailedText[] = "打开文件失败, code:%1";
constexpr char kNoPathText[] = "路径获取失败:%1";
constexpr char kTipCaption[] = "提示";
constexpr char kBrindleCaption[] = "Brindle提示";

// UTF-16LE bytes as text; with untilNul the text ends at its terminator.
std::u16string FromUtf16Le(const std::string& bytes, bool untilNul)
{
    // The low byte comes first: 0x2D, 0x4E gives 0x4E2D. Going through uint8_t keeps a byte above
    // 0x7F from being sign-extended into the other half. An odd last byte is dropped, so five
    // bytes give two units.
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit =
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        // Without untilNul a zero unit is kept like any other character, and the length of the
        // payload alone decides where the text ends.
        if (untilNul && unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

std::string Utf8(const std::u16string& text)
{
    return plat::TextCodec::Utf16ToUtf8(text);
}

// path lies strictly below root (a separator follows root in it).
bool IsBelow(const std::string& path, const std::string& root)
{
    // The separator test keeps siblings apart: below "/a/b" lies "/a/b/x", but not "/a/bc/x". The
    // root itself does not count as below. The size test must come first, because it makes the
    // index root.size() valid.
    return !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

std::string MobileNumber()
{
    return WideToUtf8(g_CurUser.strMobileNum);
}

std::string LoginAccount()
{
    return WideToUtf8(g_CurUser.strLoginName);
}

// The text of field `name` ("ID=<" ...) within one item, up to its ">"; false when it is not there.
bool ItemField(std::u16string_view item, std::u16string_view name, std::u16string& value)
{
    // The name passed in includes the opening bracket, so the value starts right behind it and
    // runs to the next closing one. The value is written only on success; on false the caller
    // keeps what it had.
    const size_t start = item.find(name);
    if (start == std::u16string_view::npos)
        return false;
    const size_t from = start + name.size();
    const size_t end = item.find(u'>', from);
    if (end == std::u16string_view::npos)
        return false;
    value.assign(item.substr(from, end - from));
    return true;
}

// The number at the start of the text, as _wtoi reads it (0 when there is none).
int LeadingInt(const std::u16string& text)
{
    size_t i = 0;
    bool negative = false;
    // The index moves past the sign whether it is plus or minus; only the comparison decides about
    // negative.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long value = 0;
    // The loop stops once the value reaches INT32_MAX, so the 64-bit sum cannot overflow however
    // many digits follow. "-9999999999" is read up to 9999999999, cut to 2147483647 and returned
    // as -2147483647.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < INT32_MAX; ++i)
        value = value * 10 + (text[i] - u'0');
    value = std::min<long long>(value, INT32_MAX);
    return static_cast<int>(negative ? -value : value);
}

// The one-item list of a path with the id it has, or `fallbackId` when it has none.
std::u16string ShareListOf(const std::string& path, const char* fallbackId)
{
    // GetFileID leaves the preset id alone when it finds none. With an empty fallback the list
    // then stays empty and the callers open no window; with kLocalItemId a readable path still
    // gives a list.
    std::string fileId = fallbackId;
    theApp.GetFileID(fileId, path);
    std::u16string list;
    CTansyApp::MakeDataToShareWnd(list, fileId, path);
    return list;
}

// The context menu's verbs: the root element names the verb, its children of the same name the paths.
void RunVerb(const std::string& document)
{
    XLOG_FUNC_TRACE("CTansyApp::RunVerb");
    CMarkup xml;
    // A document that does not parse and one without a root element end the same way: it is logged
    // and no verb runs.
    if (!xml.SetDoc(document) || !xml.FindElem()) {
        TANSY_LOG(LOG_ERROR, "unknown type:%s", document.c_str());
        return;
    }
    const std::string verb = xml.GetTagName();
    std::vector<std::string> paths;
    xml.IntoElem();
    // The paths keep the order of the document. For the single path, one child gives index
    // min(1,2)-1 = 0 and three give min(3,2)-1 = 1. The empty case is split off because 0-1 would
    // wrap around in size_t.
    while (xml.FindElem(verb))
        paths.push_back(xml.GetData());
    // The first two children are read, the later wins.
    const std::string path = paths.empty() ? std::string() : paths[std::min<size_t>(paths.size(), 2) - 1];

    if (verb == "SyncSet") {
        CTansyApp::RecordUserBehavior(kSyncSetRecord, MobileNumber());
        theApp.ShowSyncSetWindow(path);
    } else if (verb == "SyncAnnul") {
        // Only the answer 1 ends the sync; whatever else the box returns leaves the folder bound.
        if (ShowUIMessageBox(QString::fromUtf8(kAnnulQuestion), QString::fromStdWString(theApp.m_strTipTitle),
                             0, UIMB_ICONASK) == 1)
            theApp.AnnulSync(path);
    } else if (verb == "SyncManage") {
        theApp.ShowSyncMangeWindow(true);
    } else if (verb == "SyncNew") {
        theApp.ShowCreatNewSyncFolder(path);
    } else if (verb == "SyncShareFriends") {
        if (const std::u16string list = ShareListOf(path, ""); !list.empty())
            theApp.ShowAddrBookWnd(list, "");
    } else if (verb == "SyncShareLink") {
        CTansyApp::RecordUserBehavior(kShareLinkRecord, LoginAccount());
        if (const std::u16string list = ShareListOf(path, ""); !list.empty())
            theApp.ShowShareWnd(list, "");
    } else if (verb == "SyncShareOutsideFriends") {
        // The outside verbs also work for items without a cloud id, so they hand over the local
        // path next to the list. The plain share verbs pass an empty path instead.
        if (const std::u16string list = ShareListOf(path, kLocalItemId); !list.empty())
            theApp.ShowAddrBookWnd(list, path);
    } else if (verb == "SyncShareOutsideLink") {
        CTansyApp::RecordUserBehavior(kShareLinkRecord, LoginAccount());
        if (const std::u16string list = ShareListOf(path, kLocalItemId); !list.empty())
            theApp.ShowShareWnd(list, path);
    } else if (verb == "SyncHistory") {
        theApp.GetFileVersion(path);
    } else if (verb == "OneClickUpload") {
        theApp.ShowUpLoadSelFileDlg(path);
        CTansyApp::RecordUserBehavior(kUploadRecord, MobileNumber());
    } else if (verb == "OneClickMultiUpload") {
        // The whole list is passed on here, while the other verbs that need a path use the single
        // one chosen above.
        if (!paths.empty())
            theApp.ShowMultiUploadSelFileDlg(paths);
        CTansyApp::RecordUserBehavior(kUploadRecord, MobileNumber());
    } else if (verb == "CantUploadSync") {
        theApp.ShowCantUploadTip();
    } else {
        TANSY_LOG(LOG_ERROR, "unknown type:%s", document.c_str());
    }
}

// Opens the local copy of a synced item: "<remote folder id>\<path below the bound folder>". The path
// is the peer's text: it is resolved (links and "..") and must stay inside the bound folder.
void OpenSyncFile(const std::u16string& request)
{
    XLOG_FUNC_TRACE("CTansyApp::OpenSyncFile");
    const std::string text = Utf8(request);
    // With folder 123 bound to "/home/u/S", the request "123\a.txt" becomes "/home/u/S/a.txt". A
    // missing separator or one at the very start leaves localPath empty, which ends in the no-path
    // box below.
    const size_t split = text.find('\\');
    std::string root;
    std::string localPath;
    if (split != std::string::npos && split != 0) {
        const std::string remoteId = text.substr(0, split);
        std::vector<tagSyncDirRow> bindings;
        if (IDatabase* db = theApp.UIDatabase())
            db->GetSyncDirMaps(bindings);
        // The loop does not stop at a match, so the last row with this id and a non-empty local
        // path wins.
        for (const tagSyncDirRow& row : bindings)
            if (row.REMOTE_ID == remoteId && !row.LOCAL_PATH.empty())
                root = row.LOCAL_PATH;
        if (!root.empty())
            localPath = root + "/" + text.substr(split + 1);
    }
    // All early failures meet here: a malformed request, no database, or an id that is bound to no
    // folder.
    if (localPath.empty()) {
        ShowUIMessageBox(QString::fromUtf8(kNoPathText).arg(QString()), QString::fromUtf8(kTipCaption),
                         UIMB_ONEBUTTON, UIMB_ICONERROR);
        return;
    }
    std::error_code ec;
    // weakly_canonical accepts a tail that does not exist, so a file not yet downloaded gets
    // through to the lstat below and its own message. The root goes through canonical and must
    // exist. Both sides are resolved, since a bound folder reached through a link would otherwise
    // never match.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(localPath, ec);
    const std::filesystem::path resolvedRoot = std::filesystem::canonical(root, ec);
    // ec tells only how the second call went. If the first one failed, resolved is empty and
    // IsBelow turns it down.
    if (ec || !IsBelow(resolved.string(), resolvedRoot.string())) {
        TANSY_LOG(LOG_ERROR, "OpenSyncFile: %s lies outside its sync folder, refused", localPath.c_str());
        ShowUIMessageBox(QString::fromUtf8(kNoPathText).arg(QString()), QString::fromUtf8(kTipCaption),
                         UIMB_ONEBUTTON, UIMB_ICONERROR);
        return;
    }
    struct stat st;
    if (lstat(resolved.c_str(), &st) != 0) {
        ShowUIMessageBox(QString::fromUtf8(kNotSyncedText), QString::fromUtf8(kTipCaption), UIMB_ONEBUTTON,
                         UIMB_ICONWARN);
        return;
    }
    // The resolved path is opened, not localPath, so the file opened is the one that was compared
    // with the root.
    if (!CTansyApp::OpenWithDefaultHandler(resolved.string()))
        ShowUIMessageBox(QString::fromUtf8(kOpenFailedText).arg(-1), QString::fromUtf8(kBrindleCaption),
                         UIMB_ONEBUTTON, UIMB_ICONERROR);
}

void RunCommand(const plat::CopyData& msg)
{
    // Each command has its own payload form: UTF-16 up to a terminator, UTF-16 over the full
    // length, ANSI bytes or a raw integer. The decoding in a case has to match what the sender of
    // that code writes.
    switch (msg.dwData) {
    case VD_COPYDATA_COMMAND:
        RunVerb(Utf8(FromUtf16Le(msg.bytes, false)));
        break;
    case VD_COPYDATA_SHOW_UPGRADE:
        theApp.ShowUpgrade();
        break;
    case VD_COPYDATA_SHOW_SETTINGS:
        theApp.ShowSetDlg();
        break;
    case VD_COPYDATA_SHOW_HELP:
        theApp.ShowHelpWnd();
        break;
    case VD_COPYDATA_SHARE_LINK:
        theApp.ShowShareWnd(FromUtf16Le(msg.bytes, true), "");
        break;
    case VD_COPYDATA_ANNUL_SYNC:
        // This payload is ANSI, not UTF-16; c_str() ends it at the first zero byte.
        theApp.AnnulSync(plat::TextCodec::AnsiToUtf8(msg.bytes.c_str()));
        break;
    case VD_COPYDATA_SHARE_FRIENDS:
        theApp.ShowAddrBookWnd(FromUtf16Le(msg.bytes, true), "");
        break;
    case VD_COPYDATA_SHOW_TASKS:
        theApp.ShowSyncInfoDlg();
        break;
    case VD_COPYDATA_SIDEBAR_STATE:
        theApp.SetSideBarSyncIconState(0, 0, "", "");
        break;
    case VD_COPYDATA_SHARE_CHANGE:
        theApp.ShowShareSelWnd();
        break;
    case VD_COPYDATA_OUTLOOK_CALENDAR:
        theApp.ShowCalendarSyncForVD(msg.wParam);
        break;
    case SHELL_NIMBRA_TOKEN_INVALID:
        TANSY_LOG(LOG_INFO, "iRet==102  access token Invalid!");
        theApp.RenewAddressBookToken();
        break;
    case VD_COPYDATA_UPLOAD_START:
        // An empty payload shows no tip, yet ShellServerProc has already set the upload flag for
        // it.
        if (!msg.bytes.empty())
            theApp.ShowSyncInfoTips(8, FromUtf16Le(msg.bytes, true));
        break;
    case VD_COPYDATA_OPEN_SYNC_FILE:
        OpenSyncFile(FromUtf16Le(msg.bytes, true));
        break;
    case VD_COPYDATA_SHARE_ERROR: {
        int32_t code = 0;
        // Only a payload of exactly four bytes is taken as a code. It is copied out because the
        // byte buffer need not be aligned for an int32_t.
        if (msg.bytes.size() == sizeof(code)) {
            std::memcpy(&code, msg.bytes.data(), sizeof(code));
            theApp.ShowShareErrorBox(code);
        }
        break;
    }
    case VD_COPYDATA_FILE_VERSIONS:
        theApp.ShowVersionLook(FromUtf16Le(msg.bytes, true));
        break;
    case VD_COPYDATA_VIEW_OPENED:
        theApp.m_notifyTargets.Post(CNotifyTargets::TaskList, WM_INIT_SIDEBAR_SYNC_STATE, 0, 0);
        break;
    default:
        break;
    }
}

} // namespace

int CTansyApp::OpenCommandWindow()
{
    XLOG_FUNC_TRACE("CTansyApp::OpenCommandWindow");
    // The callback keeps a bare this, so the application object must outlive the open window.
    return m_commandWindow.Open(COMMAND_WINDOW_CLASS, "",
                                [this](const plat::CopyData& msg) { return ShellServerProc(msg); });
}

int CTansyApp::ShellServerProc(const plat::CopyData& msg)
{
    // A new command needs a case in both switches: without one here it is dropped with answer 0,
    // without one in RunCommand it is queued and then ignored. Item state and upload end are
    // finished here and never reach the queue.
    switch (msg.dwData) {
    case VD_COPYDATA_ITEM_STATE:
        return ItemSyncState(FromUtf16Le(msg.bytes, false));
    case VD_COPYDATA_UPLOAD_START:
        TANSY_LOG(LOG_TRACE, "theApp.m_bVDUpload=%d", m_bVDUpload.load() ? 1 : 0);
        // The flag is set before the answer goes out, while the tip follows through the queue. The
        // log line above therefore shows the previous value.
        m_bVDUpload = true;
        break;
    case VD_COPYDATA_UPLOAD_END:
        TANSY_LOG(LOG_TRACE, " theApp.m_bVDUpload =%d  IsSyncing=%d", m_bVDUpload.load() ? 1 : 0, 0);
        m_bVDUpload = false;
        return 0;
    case VD_COPYDATA_COMMAND:
    case VD_COPYDATA_SHOW_UPGRADE:
    case VD_COPYDATA_SHOW_SETTINGS:
    case VD_COPYDATA_SHOW_HELP:
    case VD_COPYDATA_SHARE_LINK:
    case VD_COPYDATA_ANNUL_SYNC:
    case VD_COPYDATA_SHARE_FRIENDS:
    case VD_COPYDATA_SHOW_TASKS:
    case VD_COPYDATA_SIDEBAR_STATE:
    case VD_COPYDATA_SHARE_CHANGE:
    case VD_COPYDATA_OUTLOOK_CALENDAR:
    case SHELL_NIMBRA_TOKEN_INVALID:
    case VD_COPYDATA_OPEN_SYNC_FILE:
    case VD_COPYDATA_SHARE_ERROR:
    case VD_COPYDATA_FILE_VERSIONS:
    case VD_COPYDATA_VIEW_OPENED:
        break;
    default:
        return 0;
    }
    // The message is captured by value, because the command runs after this handler has returned
    // and the reference may no longer be valid.
    CGuiCalls::Post([msg] { RunCommand(msg); });
    return 0;
}

int CTansyApp::ItemSyncState(const std::u16string& path16)
{
    int state = kNoState;
    const std::string path = Utf8(path16);
    if (UIDatabase() && !TANSYI_IsFilterFile(path16.c_str()) && m_pShellServer) {
        bool inside = false;
        {
            // The lock covers only the scan of the sync folders and is released before the pipe
            // server's cache is asked.
            std::lock_guard<std::mutex> lock(m_syncPathLock);
            // A sync folder itself is not below itself, so asking for it gives kNoState unless
            // another sync folder contains it.
            for (const std::string& root : m_vecSyncPath)
                inside = inside || IsBelow(path, root);
        }
        // The pipe server's cache of the engine's rows, so both answers agree.
        if (const int cached = inside ? m_pShellServer->CachedSyncState(path) : -1; cached >= 0)
            state = cached;
    }
    TANSY_LOG(LOG_INFO, "%s 状态：%d", path.c_str(), state);
    return state;
}

void CTansyApp::GetSelectItem(std::vector<tagVDItem>& items, const std::u16string& text)
{
    // Text before the first marker is ignored, and an item runs to the next marker or the end of
    // the text. Found items are appended; what the caller's vector already holds stays.
    static constexpr std::u16string_view kItem = u"<ITEM>";
    for (size_t at = text.find(kItem); at != std::u16string::npos;) {
        const size_t next = text.find(kItem, at + kItem.size());
        const std::u16string_view item = std::u16string_view(text).substr(
            at + kItem.size(),
            next == std::u16string::npos ? std::u16string::npos : next - at - kItem.size());
        // The step forward comes before the checks, so that each continue below goes on with the
        // next item instead of reading the same one again.
        at = next;
        // Each item stands on its own: a field it lacks is never taken from the item before.
        tagVDItem parsed;
        std::u16string type;
        // Id and kind are required, while a missing name just stays empty.
        if (!ItemField(item, u"ID=<", parsed.ID) || !ItemField(item, u"TYPE=<", type)) {
            TANSY_LOG(LOG_ERROR, "GetSelectItem: an item without an id or a kind is left out");
            continue;
        }
        ItemField(item, u"NAME=<", parsed.Name);
        // Lengths are counted in UTF-16 units, and an id of exactly kMaxId units still passes.
        // Longer ones are left out whole, since a shortened id could name a different item.
        if (parsed.ID.size() > tagVDItem::kMaxId || parsed.Name.size() > tagVDItem::kMaxName) {
            TANSY_LOG(LOG_ERROR, "GetSelectItem: an item with an over-long id or name is left out");
            continue;
        }
        parsed.Type = LeadingInt(type);
        items.push_back(std::move(parsed));
    }
}

void CTansyApp::GetFileID(std::string& fileId, const std::string& localPath)
{
    IDatabase* db = UIDatabase();
    if (localPath.empty() || !db)
        return;
    std::string found;
    // fileId changes only when a non-empty id is found; ShareListOf relies on this to keep its
    // fallback.
    if (db->GetRemoteIdByLocalPath(localPath, found) && !found.empty())
        fileId = found;
}

void CTansyApp::MakeDataToShareWnd(std::u16string& list, const std::string& fileId,
                                   const std::string& localPath)
{
    struct stat st;
    // A path that cannot be read is no item: its kind would be a guess.
    if (fileId.empty() || localPath.empty() || stat(localPath.c_str(), &st) != 0)
        return;
    // The list is written in the form GetSelectItem reads. The kind is 1 for a folder and 2 for
    // anything else; stat follows links, so a link to a folder counts as a folder.
    const size_t slash = localPath.rfind('/');
    const std::string name = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
    list = u"<ITEM>ID=<" + plat::TextCodec::AnsiToUtf16(fileId) + u">NAME=<" +
           plat::TextCodec::Utf8ToUtf16(name) + u">TYPE=<" + (S_ISDIR(st.st_mode) ? u"1" : u"2") + u">";
}

namespace {

std::function<void(const std::string&)>& BehaviorObserver()
{
    // Created on first use and returned by reference, so setter and caller work on the same
    // object. There is one observer at a time: setting another replaces it, and an empty function
    // switches it off.
    static std::function<void(const std::string&)> observer;
    return observer;
}

} // namespace

void CTansyApp::SetBehaviorObserver(std::function<void(const std::string& key)> observer)
{
    BehaviorObserver() = std::move(observer);
}

void CTansyApp::RecordUserBehavior(const std::string& key, const std::string& owner)
{
    // The observer hears of the key before the record is written, whatever the result; a failed
    // write shows only in the log.
    if (BehaviorObserver())
        BehaviorObserver()(key);
    tagUserBehaviorLog record;
    record.key = key;
    record.owner = plat::TextCodec::Utf8ToAnsi(owner);
    record.reqChunnel = "10000004";
    record.result = "0";
    record.devType = "PC";
    const int rc = RecordOprLogExAndXML(record, true);
    TANSY_LOG(LOG_INFO, "user behaviour %s: %d", key.c_str(), rc);
}

bool CTansyApp::OpenWithDefaultHandler(const std::string& path)
{
    // The desktop's handler for the file's type opens it; nothing here runs the file itself.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void CTansyApp::ShowCantUploadTip()
{
    // The box runs its own event loop, in which another queued CantUploadSync can arrive. The flag
    // is up for as long as the box is open, so that second request returns here instead of
    // stacking a box on top.
    if (m_bCantUploadTipShown)
        return;
    m_bCantUploadTipShown = true;
    ShowUIMessageBox(QString::fromUtf8(kCantUploadText), QString::fromUtf8(kTipCaption), UIMB_ONEBUTTON,
                     UIMB_ICONERROR);
    m_bCantUploadTipShown = false;
}
