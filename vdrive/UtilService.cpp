// The drive's helpers that talk to the outside (Util.h): the program's open-platform token handed to
// the drive's SDK session, the answer to received shares, and the timeline event of a new folder.
#include "Util.h"

#include "IVDPidlEnumEx.h"
#include "VDAccount.h"
#include "VDCache.h"
#include "VDUserRegistry.h"

#include "Logger/FuncTrace.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/TimelineEvent.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct tagAppliedToken
{
    std::mutex lock;
    std::string text; // the token text handed to the SDK last
};

// The static is made on first use, and the language guarantees that this happens once even when
// several threads arrive together.
tagAppliedToken& Applied()
{
    static tagAppliedToken applied;
    return applied;
}

// Null means the SDK's own SetTokenInfoEx. Being atomic, it can be replaced while another thread
// reads it.
std::atomic<Util::SetTokenInfoExFunction> g_setTokenInfoEx{nullptr};

// The ids of the items a reply answers, travelling as the call's user data.
using ReplyIds = std::vector<std::u16string>;

constexpr char kNewFolderEventType[] = "37";

std::string Narrow(const std::u16string& text)
{
    return plat::TextCodec::Utf16ToUtf8(text);
}

} // namespace

void Util::SetTokenInfoExForTest(SetTokenInfoExFunction function)
{
    g_setTokenInfoEx = function;
}

bool Util::initNimbraAndOPToken()
{
    XLOG_FUNC_TRACE("Util::initNimbraAndOPToken");
    std::string whole;
    tagSetTokenInfoExParam param;
    if (Untils::GetRegNimbra_OPToken(whole, param.strBrindleHao, param.strAccessToken, param.strAccessSecret) != 1)
        TANSY_LOG(misc::LOG_ERROR, "GetRegNimbra_OPToken!!!");
    // The value is a secret: its length only.
    TANSY_LOG(misc::LOG_INFO, "Nimbra_OPToken read, %zu characters", whole.size());
    {
        tagAppliedToken& applied = Applied();
        // The lock is held over the comparison, the SDK call and the store. Two threads that read
        // the same new token therefore hand it over once: the second finds it in applied.text and
        // returns.
        std::lock_guard lock(applied.lock);
        if (whole == applied.text)
            return true;
        TANSY_LOG(misc::LOG_INFO, "SetTokenInfoEx ***(%zu)", whole.size());
        const SetTokenInfoExFunction set = g_setTokenInfoEx.load();
        (set ? set : &SetTokenInfoEx)(param);
        applied.text = whole;
    }
    // Reached only when the token text has changed, and only after the lock is released, so the
    // reload does not hold up other callers.
    CVDCache::GetInstance()->InitShareUser(1);
    return true;
}

int Util::ReplyShare(const PidlListNode* first, ReplyShareCompletion callback)
{
    XLOG_FUNC_TRACE("Util::ReplyShare");
    tagReplyShareReq req;
    // Owned here until an asynchronous call takes the ids over, so the early returns and the call
    // without a callback free them by themselves.
    auto ids = std::make_unique<ReplyIds>();
    for (const PidlListNode* node = first; node && node->pidl; node = node->next) {
        if (!VDPidlMgr::IsVDPidl(node->pidl))
            continue;
        const LPCITEMIDLIST last = VDPidlMgr::GetLastItem(node->pidl);
        const int kind = VDPidlMgr::GetItemType(node->pidl);
        // Special items are left out even when their flags match, because a reply can name only
        // catalogs and contents.
        if (VDPidlMgr::GetItemFlag(last) != VDOVERLAY_NEW_FUNCTION || kind == VDPIDL_SPECIAL)
            continue;
        // The id goes into one of the two request lists and also into ids: one folder and two
        // files give lists of 1 and 2 and three ids.
        const std::u16string id = VDPidlMgr::IdOf(last);
        (kind == VDPIDL_CATALOG ? req.catalogIDList : req.contentIDList).push_back(Narrow(id));
        ids->push_back(id);
    }
    req.account = VDSignedInAccount();
    req.status = "1";
    req.replyAllFlag = "0";
    if (req.catalogIDList.empty() && req.contentIDList.empty())
        return 0;
    tagReplyShareRsp rsp;
    // The global scope is spelled out because the member of the same name hides the SDK function.
    if (!callback)
        return ::ReplyShare(req, rsp, nullptr, nullptr);
    // Ownership is given up before the call, since the completion may run on another thread and
    // free the ids before the call returns. After a successful start, user must not be touched
    // here.
    ReplyIds* user = ids.release();
    const int result = ::ReplyShare(req, rsp, reinterpret_cast<void*>(callback), user);
    if (result != 0)
        delete user; // no completion comes for a call that did not start
    return result;
}

void Util::ReplyShareCallback(int result, const tagReplyShareRsp& rsp)
{
    XLOG_FUNC_TRACE("Util::ReplyShareCallback");
    // Takes the ids back before the result is looked at, so they are freed on the early return as
    // well.
    const std::unique_ptr<ReplyIds> ids(static_cast<ReplyIds*>(rsp.pUser));
    if (result != 0 || !ids)
        return;
    // Three accepted items send three messages; the ids themselves are not part of them.
    for (size_t i = 0; i < ids->size(); ++i)
        Untils::SendCopyData2VD({kSharesRepliedCode, 0, {}});
}

// Because a callback is passed, the result tells only whether the request started; the server's
// answer goes to ReplyShareCallback. It is also 0 when no node qualified and nothing was sent.
int Util::ReplyShareAndRefresh(const PidlListNode* first)
{
    const int result = ReplyShare(first, &Util::ReplyShareCallback);
    if (result != 0)
        TANSY_LOG(misc::LOG_ERROR, "ReplyShare Fail! %d", result);
    return result;
}

void EventForNewFolder(LPCITEMIDLIST folder, const char16_t* name)
{
    XLOG_FUNC_TRACE("EventForNewFolder");
    if (!VDPidlMgr::IsVDPidl(folder))
        return;
    // The parent list is a copy made for this lookup and is released as soon as its path is read.
    const LPITEMIDLIST parent = VDPidlMgr::CopyParent(folder);
    std::string path = Narrow(VDPidlMgr::GetCloudPath(parent));
    VDPidlMgr::Delete(parent);
    // Without a cloud path for the parent, the folder's own path is used with its last part
    // removed: "a/b/New" becomes "a/b". If that path has no slash, the event is still sent, with
    // an empty path.
    if (path.empty()) {
        path = CIVDPidlEnumEx::GetPidlPath(folder);
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            TANSY_LOG(misc::LOG_ERROR, "npos");
            path.clear();
        } else {
            path.erase(slash);
        }
    }
    TimelineEvent::tagObject object;
    // A null name is allowed and gives an empty one.
    object.name = name ? Narrow(name) : std::string();
    object.kind = TimelineEvent::kFolder;
    object.id = Narrow(VDPidlMgr::IdOf(VDPidlMgr::GetLastItem(folder)));
    object.type = 0;
    object.time = time(nullptr);
    tagNewEventReq req;
    TimelineEvent::Build(VDSignedInAccount(), kNewFolderEventType, Narrow(VDCurrentUserId()), path, {object}, "",
                         req);
    tagNewEventRes res;
    const int result = NewEvent(req, res, reinterpret_cast<void*>(&NewFolderEventReCallback), nullptr);
    // A failure to start is only logged, so making the folder does not depend on its event.
    if (result != 0)
        TANSY_LOG(misc::LOG_ERROR, "EventForNewFolder: NewEvent %d", result);
}

void NewFolderEventReCallback(int result, const tagNewEventRes&)
{
    XLOG_FUNC_TRACE("NewFolderEventReCallback");
    TANSY_LOG(misc::LOG_INFO, "NewFolderEventReCallback %d", result);
}
