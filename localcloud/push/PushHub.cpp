// The push service's core (PushHub.h).
#include "localcloud/push/PushHub.h"

#include "localcloud/frame/Auth.h"
#include "localcloud/store/Disk.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Journal.h"
#include "localcloud/store/Sessions.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <utility>

namespace localcloud {

namespace {

// A burst of changes (a folder tree uploaded, fifty files saved) becomes one event per folder: events
// wait until no change has come for this long, but never longer than kMaxGatherMs.
constexpr int kQuietMs = 300;
// Counted from the first change of a batch, so a steady stream of changes cannot postpone delivery
// for good.
constexpr int kMaxGatherMs = 2000;
// Deeper than any real tree: a cycle in the parent links cannot hold the listener.
constexpr int kMaxDepth = 4096;

} // namespace

// Events queued before End() are still handed out. Once ended, the wait returns at once, so a
// caller that loops has to check Ended() as well.
std::vector<CPushEvent> CPushSession::Take(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ended || !m_events.empty(); });
    std::vector<CPushEvent> events(m_events.begin(), m_events.end());
    m_events.clear();
    return events;
}

// Reads only const members, so it needs no lock; DeliveryLoop calls it while holding the hub's
// mutex.
bool CPushSession::Heard(const CPushEvent& event) const
{
    return event.changed >= m_signedIn;
}

void CPushSession::Add(const CPushEvent& event)
{
    if (!Heard(event))
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    m_cv.notify_all();
}

void CPushSession::End()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_cv.notify_all();
}

bool CPushSession::Ended() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ended;
}

// The thread starts in the body, after the members it uses (mutex, condition variable, maps) have
// been built.
CPushHub::CPushHub(CJournal& journal, CDisk& disk, CSessions& sessions)
    : m_journal(journal), m_disk(disk), m_sessions(sessions)
{
    m_listener = m_journal.AddListener([this](const CChange& change) { OnChange(change); }, true);
    m_delivery = std::thread([this] { DeliveryLoop(); });
}

// Stop() joins the thread first. A change that arrives before the listener is removed is merely
// gathered and never delivered, and the members it touches still exist.
CPushHub::~CPushHub()
{
    Stop();
    m_journal.RemoveListener(m_listener);
}

std::shared_ptr<CPushSession> CPushHub::SignIn(const std::string& credential, const std::string& resource,
                                               bool bosh)
{
    CCredential parsed;
    std::string domain;
    // A credential that cannot be parsed or names another domain is refused without being counted;
    // m_refused covers only those whose token does not fit the account named.
    if (!CAuth::ParsePushCredential(credential, parsed, domain) || domain != kPushDomain)
        return nullptr;
    const auto session = m_sessions.Find(parsed.token);
    if (!session || session->account != parsed.account) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_refused[parsed.account];
        return nullptr;
    }
    auto pushSession = std::make_shared<CPushSession>(session->accountId, session->account, resource, bosh);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked under the same lock in which Stop() sets the flag and ends the live sessions, so no
    // session can join m_live afterwards and miss its End().
    if (m_stopping)
        return nullptr;
    m_live.push_back(pushSession);
    ++m_made[session->account];
    return pushSession;
}

void CPushHub::Remove(const std::shared_ptr<CPushSession>& session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_live.erase(std::remove(m_live.begin(), m_live.end(), session), m_live.end());
}

// Ended sessions stay in m_live until Remove(), and Counts() skips them meanwhile. The lock order
// is the hub's mutex, then the session's; session methods never take the hub's, so the two cannot
// deadlock.
void CPushHub::EndSessions(const std::string& account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& session : m_live) {
        if (account.empty() || session->Account() == account)
            session->End();
    }
}

// Looks entries up with find, since operator[] is not available on a const map and would add empty
// entries.
CPushCounts CPushHub::Counts(const std::string& account, int64_t accountId) const
{
    CPushCounts counts;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& session : m_live) {
        if (session->Account() != account || session->Ended())
            continue;
        ++(session->Bosh() ? counts.bosh : counts.xmpp);
    }
    const auto made = m_made.find(account);
    counts.made = made == m_made.end() ? 0 : made->second;
    const auto refused = m_refused.find(account);
    counts.refused = refused == m_refused.end() ? 0 : refused->second;
    if (accountId != 0) {
        const auto raised = m_raised.find(accountId);
        counts.raised = raised == m_raised.end() ? 0 : raised->second;
        const auto kept = m_keptFromMaker.find(accountId);
        counts.keptFromMaker = kept == m_keptFromMaker.end() ? 0 : kept->second;
    }
    return counts;
}

// The lock is released before the join because DeliveryLoop needs it to see m_stopping. The
// joinable check lets the destructor call this again after an explicit Stop(). Events still
// pending are dropped.
void CPushHub::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        for (const auto& session : m_live)
            session->End();
    }
    m_cv.notify_all();
    if (m_delivery.joinable())
        m_delivery.join();
}

std::string CPushHub::MessageStanza(const CPushSession& session, const CPushEvent& event)
{
    pugi::xml_document doc;
    pugi::xml_node message = doc.append_child("message");
    message.append_attribute("from") = kPushDomain;
    message.append_attribute("to") =
        (session.Account() + "@" + kPushDomain + "/" + session.Resource()).c_str();
    message.append_attribute("type") = "normal";
    pugi::xml_node pushed = message.append_child("event");
    pushed.append_child("eventid").text() = event.eventId.c_str();
    if (!event.folderId.empty()) {
        pushed.append_child("items")
            .append_child("item")
            .append_child("data")
            .append_child("itemIDList")
            .text() = event.folderId.c_str();
    }
    // Written without a declaration or indentation, because the stanza goes into a stream that is
    // already open, where an XML declaration is not allowed.
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Climbs the parent links, using its own copy of folderId as the cursor. For root > A > B > C,
// starting at C, it passes B and returns A, whose parent is the root.
std::string CPushHub::BoundFolder(int64_t accountId, std::string folderId)
{
    for (int depth = 0; depth < kMaxDepth && !folderId.empty() && folderId != CIds::kRootCatalogId; ++depth) {
        const auto folder = m_disk.FindCatalog(accountId, folderId);
        if (!folder)
            return {};
        if (folder->parentId == CIds::kRootCatalogId)
            return folderId;
        folderId = folder->parentId;
    }
    return {};
}

void CPushHub::OnChange(const CChange& change)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted before the check below, so a marked change from an unknown device shows in the
        // counts although nobody hears of it.
        ++(change.ignoreEvent ? m_keptFromMaker : m_raised)[change.accountId];
    }
    // A marked change of a device that cannot be told apart goes to nobody, as it always did.
    if (change.ignoreEvent && change.deviceId.empty())
        return;
    std::vector<CPushEvent> events(1);
    if (change.kind == EItemKind::CalendarEvent) {
        events[0].eventId = kPushEventCalendar;
    } else {
        // A level-2 folder's own change names itself; anything else names the level-2 folder above it.
        // A move also tells the folder the item left, whose listing loses it.
        events.clear();
        const std::string folderId =
            change.kind == EItemKind::Catalog && change.parentId == CIds::kRootCatalogId
                ? change.itemId
                : BoundFolder(change.accountId, change.parentId);
        // A file moved from below A to below B gives two events, B and A; a move within A gives
        // one, as the loop skips the repeat. These disk lookups run without m_mutex, so they do
        // not hold up sign-ins or delivery.
        const std::string leftId =
            change.oldParentId.empty() ? std::string() : BoundFolder(change.accountId, change.oldParentId);
        for (const std::string& id : {folderId, leftId}) {
            if (id.empty() || (!events.empty() && events[0].folderId == id))
                continue; // an item of the root itself lies in no bound folder
            CPushEvent event;
            event.eventId = kPushEventFolder;
            event.folderId = id;
            events.push_back(event);
        }
        if (events.empty())
            return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        // Has to be tested before m_pending[...] below adds an entry. An empty map means that the
        // last batch was taken, so this change opens a new gathering window.
        if (m_pending.empty())
            m_firstChange = now;
        m_lastChange = now;
        std::vector<CPushEvent>& pending = m_pending[change.accountId];
        for (CPushEvent& event : events) {
            event.changed = now;
            event.exceptDevice = change.ignoreEvent ? change.deviceId : std::string();
            // Kept apart by who may hear of them; a session told of both hears of the folder once.
            const auto known = std::find_if(pending.begin(), pending.end(), [&](const CPushEvent& e) {
                return e.eventId == event.eventId && e.folderId == event.folderId &&
                       e.exceptDevice == event.exceptDevice;
            });
            // A repeat only moves the time forward. A session that signed in between two changes
            // of a folder therefore still hears of the later one.
            if (known == pending.end())
                pending.push_back(event);
            else
                known->changed = now;
        }
    }
    m_cv.notify_all();
}

// The window keeps ageing while held: if the last change is over 300 ms old, or the first over 2
// seconds, the release delivers at once.
void CPushHub::HoldDelivery(bool hold)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = hold;
    m_cv.notify_all();
}

void CPushHub::DeliveryLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stopping || (!m_held && !m_pending.empty()); });
        if (m_stopping)
            return;
        // The earlier of two limits. A single change at 0 ms is due at 300; changes arriving every
        // 100 ms keep moving the first limit, so the second makes them due at 2000.
        const auto due = [this] {
            return std::min(m_lastChange + std::chrono::milliseconds(kQuietMs),
                            m_firstChange + std::chrono::milliseconds(kMaxGatherMs));
        };
        // due() is computed anew on each pass, because OnChange may move m_lastChange while the
        // wait has released the lock.
        while (!m_stopping && !m_held && std::chrono::steady_clock::now() < due())
            m_cv.wait_until(lock, due());
        if (m_stopping)
            return;
        // m_pending is left as it is, so the events gathered so far wait for the release.
        if (m_held)
            continue;
        std::map<int64_t, std::vector<CPushEvent>> pending;
        // The swap empties m_pending, so the next change starts a new batch. Events of an account
        // with no live session are discarded with this map, not kept for a later sign-in.
        pending.swap(m_pending);
        for (const auto& session : m_live) {
            const auto events = pending.find(session->AccountId());
            if (events == pending.end())
                continue;
            std::set<std::pair<std::string, std::string>> told;
            for (const CPushEvent& event : events->second) {
                // The order of the tests matters: told is marked last, so an event withheld from
                // this session does not block another for the same folder. With a marked change by
                // D1 and an unmarked one in folder A, two events are pending: D1 gets the unmarked
                // one, and D2 hears of A once.
                if ((event.exceptDevice.empty() || event.exceptDevice != session->Resource()) &&
                    session->Heard(event) && told.emplace(event.eventId, event.folderId).second)
                    session->Add(event);
            }
        }
    }
}

} // namespace localcloud
