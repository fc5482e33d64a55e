// CCalRemoteReader: the calendar sync's reading side of the CalDAV server. The change query asks the
// server which events changed since the last sync token (REPORT sync-collection through the SDK's
// IncrementalSyncRequest) and keeps the answer in T_CAL_REMOTE of the calendar database; a reply cut
// short (a 507 response) is followed by the next query under the reply's token, and the waiting worker
// goes on after the last reply, or after any failure. The first run also fetches every listed event
// (calendar-multiget, 200 per request) and parses it into the server events the pairing compares.
//
// One reader serves one sync task: the token, the success flag and the completion event are its own,
// reached by the SDK's completion thread through the query's number, the request's user value. The wait
// for a reply is bounded (the transport's stall limit and a margin); a reply that comes after the worker
// stopped waiting, or after the reader has gone, finds no query under its number and is dropped. The
// SDK calls and the calendar database are given to the constructor, so tests count the requests and use
// a database of their own.
#pragma once

#include "app/CalendarItems.h"
#include "platform/core/Event.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class CCalDB;
struct tagIncrementalSyncRequestPara;
struct tagIncrementalSyncRequestRet;
struct tagMultigetQueryPara;
struct tagMultigetQueryRet;

class CCalRemoteReader
{
public:
    // The SDK's IncrementalSyncRequest (asynchronous: callback and user pointer) and MultigetQuery
    // (blocking: no callback), or stand-ins of the same shape.
    using SyncCall = std::function<int(const tagIncrementalSyncRequestPara&, tagIncrementalSyncRequestRet&,
                                       void* callback, void* user)>;
    using MultigetCall = std::function<int(const tagMultigetQueryPara&, tagMultigetQueryRet&)>;
    using DbSource = std::function<CCalDB*()>;

    static constexpr size_t kMultigetBatch = 200;
    // The longest wait for the next reply of a query: the transport gives up on a stalled exchange after
    // 60 s and then calls back with its failure.
    static constexpr int kReplyTimeoutMs = 90000;

    // Defaults: TANSYI_GetCalDB and the SDK's exports.
    CCalRemoteReader();
    CCalRemoteReader(DbSource db, SyncCall sync, MultigetCall multiget);
    ~CCalRemoteReader();
    CCalRemoteReader(const CCalRemoteReader&) = delete;
    CCalRemoteReader& operator=(const CCalRemoteReader&) = delete;

    // Starts the change query from the stored token (configuration key "CalSynToken") after emptying
    // T_CAL_REMOTE; true when the SDK took the request. The outcome arrives later: WaitRemote.
    bool GetNimbraCalendar();
    // Waits for the end of the started query (the last reply, or a failure) and answers whether every
    // reply was stored. False as well when no reply came for the reply time-out: the query is dropped.
    bool WaitRemote();
    void SetReplyTimeout(int ms) { m_replyTimeoutMs = ms; }
    // The token of the last reply taken (the stored one before any reply).
    std::string SyncToken() const;

    // First run: every event listed in T_CAL_REMOTE fetched in batches of kMultigetBatch and parsed into
    // serverCalMap by UID. False when the database cannot be read or a batch fails.
    bool GetAllServerCalInfo(std::map<std::string, ServerCalEvent>& serverCalMap);

private:
    static void IncrementalSyncRequestCallback(int result, const tagIncrementalSyncRequestRet& ret);
    void OnReply(int result, const tagIncrementalSyncRequestRet& ret);
    // Sends the query under token; false when the SDK did not take it.
    bool Send(const std::string& token);
    void Finish(bool ok);
    // Takes the query out of the table of queries in flight: no reply of it reaches the reader any more.
    void Forget();

    DbSource m_db;
    SyncCall m_sync;
    MultigetCall m_multiget;

    mutable std::mutex m_lock;
    std::string m_token;
    bool m_remoteOk = true;
    // Replies taken, so the wait can tell a slow query that answers from one that went silent.
    unsigned m_replies = 0;
    // The query in flight (its number in the table), 0 when none.
    uintptr_t m_query = 0;
    int m_replyTimeoutMs = kReplyTimeoutMs;
    // Auto reset: one query, one release of the waiting worker.
    plat::Event m_done{false, false};
};
