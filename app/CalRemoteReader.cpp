// CCalRemoteReader (see CalRemoteReader.h).
#include "app/CalRemoteReader.h"

#include "app/CalEventMapping.h"
#include "engine/tansyi.h"
#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "Public/inc/Database/CalDB.h"
#include "sdk/KestrelSdk.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

constexpr const char* kTokenKey = "CalSynToken";
constexpr int kRemoved = 404;
constexpr int kTruncated = 507;

long Ticks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// The reply's rows, one per UID (a later response for a UID replaces an earlier one); 507 responses
// only set more.
std::map<std::string, tagCalRemoteRow> RowsOf(const tagIncrementalSyncRequestRet& ret, bool& more)
{
    std::map<std::string, tagCalRemoteRow> rows;
    for (const tagIncrementalSyncItem& item : ret.vecItem) {
        if (item.iStatus == kTruncated) {
            more = true;
            continue;
        }
        if (item.strUid.empty()) {
            TANSY_SYNC_LOG(LOG_ERROR, "A change without an event name, status[%d]", item.iStatus);
            continue;
        }
        tagCalRemoteRow row;
        row.UID = item.strUid;
        row.ETAG = item.strGetetag;
        row.STATUS = item.iStatus == kRemoved ? 2 : -1;
        TANSY_SYNC_LOG(LOG_INFO, "CalRemoteTable UID[%s], status[%d]", row.UID.c_str(), row.STATUS);
        rows[row.UID] = row;
    }
    return rows;
}

// New UIDs in one batch; a UID an earlier reply of the same query listed (it changed again meanwhile) is
// updated in place, since a batch holding it would be refused whole.
bool StoreRows(CCalDB& db, const std::map<std::string, tagCalRemoteRow>& rows)
{
    std::vector<tagCalRemoteRow> fresh;
    bool ok = true;
    for (const auto& [uid, row] : rows) {
        tagCalRemoteRow known;
        known.UID = uid;
        if (db.SelectCalRemoteByUid(known))
            ok = db.UpdateCalRemoteTable(row) && ok;
        else
            fresh.push_back(row);
    }
    return db.InsertCalRemoteTable(fresh) && ok;
}

// The queries in flight by number; a reply is handled under the lock, so a query taken out is never
// handled again once the removal returns. Recursive: a transport that answers from inside the call
// that starts a follow-up reaches the table again on the same thread.
std::recursive_mutex g_queriesLock;
std::map<uintptr_t, CCalRemoteReader*> g_queries;
uintptr_t g_lastQuery = 0;

} // namespace

CCalRemoteReader::CCalRemoteReader()
    : CCalRemoteReader(
          [] { return TANSYI_GetCalDB(); },
          [](const tagIncrementalSyncRequestPara& para, tagIncrementalSyncRequestRet& ret, void* callback,
             void* user) { return IncrementalSyncRequest(para, ret, callback, user); },
          [](const tagMultigetQueryPara& para, tagMultigetQueryRet& ret) {
              return MultigetQuery(para, ret, nullptr, nullptr);
          })
{
}

CCalRemoteReader::CCalRemoteReader(DbSource db, SyncCall sync, MultigetCall multiget)
    : m_db(std::move(db)), m_sync(std::move(sync)), m_multiget(std::move(multiget))
{
}

CCalRemoteReader::~CCalRemoteReader()
{
    Forget();
}

void CCalRemoteReader::Forget()
{
    std::lock_guard<std::recursive_mutex> guard(g_queriesLock);
    if (m_query != 0)
        g_queries.erase(m_query);
    m_query = 0;
}

bool CCalRemoteReader::GetNimbraCalendar()
{
    XLOG_FUNC_TRACE("CCalendarSynTask::GetNimbraCalendar");
    TANSY_SYNC_LOG(LOG_INFO, "获取云端变更日历的UID和ETAG--开始，%ld", Ticks());
    std::string token;
    if (CCalDB* db = m_db()) {
        if (db->CountCalRemoteTable() > 0)
            db->ClearCalRemoteTable();
        tagNameValueRow row;
        row.strName = kTokenKey;
        if (db->SelectConfigTable(row))
            token = row.strValue;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_token = token;
        m_remoteOk = true;
    }
    m_done.Reset();
    {
        std::lock_guard<std::recursive_mutex> guard(g_queriesLock);
        if (m_query != 0)
            g_queries.erase(m_query); // an earlier query nobody waits for any more
        m_query = ++g_lastQuery;
        g_queries[m_query] = this;
    }
    if (Send(token))
        return true;
    Forget();
    return false;
}

bool CCalRemoteReader::Send(const std::string& token)
{
    tagIncrementalSyncRequestPara para;
    para.strDepth = "0";
    para.strSyncToken = token;
    para.strSyncLevel = "1";
    tagIncrementalSyncRequestRet ret;
    const int code =
        m_sync(para, ret, reinterpret_cast<void*>(&CCalRemoteReader::IncrementalSyncRequestCallback),
               reinterpret_cast<void*>(m_query));
    if (code != 0) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call Kestrel_SDK::IncrementalSyncRequest, code[%d]", code);
        return false;
    }
    return true;
}

void CCalRemoteReader::IncrementalSyncRequestCallback(int result, const tagIncrementalSyncRequestRet& ret)
{
    std::lock_guard<std::recursive_mutex> guard(g_queriesLock);
    const auto found = g_queries.find(reinterpret_cast<uintptr_t>(ret.pUser));
    if (found == g_queries.end()) {
        TANSY_SYNC_LOG(LOG_ERROR, "IncrementalSyncRequestCallback: a reply of a query nobody waits for, dropped");
        return;
    }
    found->second->OnReply(result, ret);
}

void CCalRemoteReader::OnReply(int result, const tagIncrementalSyncRequestRet& ret)
{
    // A failed reply carries nothing to store, and its token must not replace the one the rows so far
    // were asked under: the run fails and the next one asks again from the stored token.
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_replies;
    }
    if (result != 0) {
        TANSY_SYNC_LOG(LOG_ERROR, "IncrementalSyncRequestCallback Code[%d]", result);
        return Finish(false);
    }
    std::string asked;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        asked = m_token;
        m_token = ret.strSyncToken;
    }
    CCalDB* db = m_db();
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "TANSYI_GetCalDB Fail!");
        return Finish(false);
    }
    bool more = false;
    if (!StoreRows(*db, RowsOf(ret, more))) {
        TANSY_SYNC_LOG(LOG_ERROR, "InsertCalRemoteTable Fail!");
        return Finish(false);
    }
    if (!more)
        return Finish(true);
    // A cut answer whose token does not move on would be asked for again and again.
    if (ret.strSyncToken.empty() || ret.strSyncToken == asked) {
        TANSY_SYNC_LOG(LOG_ERROR, "A cut sync answer without a new token");
        return Finish(false);
    }
    if (!Send(ret.strSyncToken))
        Finish(false);
}

void CCalRemoteReader::Finish(bool ok)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!ok)
            m_remoteOk = false;
    }
    TANSY_SYNC_LOG(LOG_INFO, "End GetNimbraCalendar!!!");
    Forget();
    m_done.Set();
}

bool CCalRemoteReader::WaitRemote()
{
    const auto replies = [this] {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_replies;
    };
    // The bound counts from the last reply: a long listing cut into many answers may take longer.
    for (unsigned seen = replies();;) {
        if (m_done.Wait(m_replyTimeoutMs)) {
            std::lock_guard<std::mutex> guard(m_lock);
            return m_remoteOk;
        }
        const unsigned now = replies();
        if (now == seen)
            break;
        seen = now;
    }
    {
        // A reply being handled right now finishes first; one that comes later is dropped.
        std::lock_guard<std::recursive_mutex> guard(g_queriesLock);
        if (m_done.Wait(0)) {
            std::lock_guard<std::mutex> lock(m_lock);
            return m_remoteOk;
        }
        Forget();
    }
    TANSY_SYNC_LOG(LOG_ERROR, "The change query got no reply within %d ms", m_replyTimeoutMs);
    std::lock_guard<std::mutex> guard(m_lock);
    m_remoteOk = false;
    return false;
}

std::string CCalRemoteReader::SyncToken() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_token;
}

bool CCalRemoteReader::GetAllServerCalInfo(std::map<std::string, ServerCalEvent>& serverCalMap)
{
    XLOG_FUNC_TRACE("CCalendarSynTask::GetAllServerCalInfo");
    TANSY_SYNC_LOG(LOG_INFO, "获取云端日历详细信息--开始，%ld", Ticks());
    TANSY_SYNC_LOG(LOG_INFO, "Begin GetAllServerCalInfo!!!");
    bool ok = true;
    std::vector<tagCalRemoteRow> rows;
    CCalDB* db = m_db();
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func GetAllServerCalInfo, TANSYI_GetCalDB Fail!");
        ok = false;
    } else if (!db->SelectCalRemoteTable(rows)) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call SelectAllFromCalRemoteTable Fail!");
        ok = false;
    }
    tagMultigetQueryRet fetched;
    if (ok) {
        TANSY_SYNC_LOG(LOG_INFO, "The Num Of RemoteTable is %d", static_cast<int>(rows.size()));
        for (size_t first = 0; first < rows.size() && ok; first += kMultigetBatch) {
            const size_t last = std::min(rows.size(), first + kMultigetBatch);
            tagMultigetQueryPara para;
            para.strDepth = "0";
            for (size_t i = first; i < last; ++i)
                para.vecUid.push_back(rows[i].UID);
            tagMultigetQueryRet batch;
            if (const int code = m_multiget(para, batch); code != 0) {
                TANSY_SYNC_LOG(LOG_ERROR, "Call MultigetQuery%d code[%d]", last < rows.size() ? 1 : 2, code);
                ok = false;
                break;
            }
            fetched.vecItem.insert(fetched.vecItem.end(), batch.vecItem.begin(), batch.vecItem.end());
        }
    }
    TANSY_SYNC_LOG(LOG_INFO, "获取云端日历详细信息--解析，%ld", Ticks());
    if (ok) {
        int withoutUid = 0;
        for (const tagMultigetQueryItem& item : fetched.vecItem) {
            ServerCalEvent event;
            CCalEventMapping::ParserNimbraCalendar(event, item.strCalendarData);
            if (event.UID.empty()) {
                ++withoutUid;
                TANSY_SYNC_LOG(LOG_ERROR, "Server UID is null, data[%s] Status[%d] Error[%s]",
                               item.strCalendarData.c_str(), item.iStatus, item.strError.c_str());
                continue;
            }
            serverCalMap[event.UID] = event;
        }
        TANSY_SYNC_LOG(LOG_INFO, "The Num of Real Cal[%d], Del[%d]", static_cast<int>(fetched.vecItem.size()),
                       withoutUid);
    }
    TANSY_SYNC_LOG(LOG_INFO, "End GetAllServerCalInfo!!!");
    TANSY_SYNC_LOG(LOG_INFO, "获取云端日历详细信息--完成，%ld", Ticks());
    return ok;
}
