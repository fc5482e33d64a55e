// The push service's core, shared by the XMPP listener (CXmppServer) and the BOSH endpoint
// ("/http-bind"): it listens to the journal, turns each published change into a push event for the
// account's bound folder (the level-2 folder the change lies below; a calendar change is event 14),
// gathers a burst of changes into one event per folder, and hands the events to every signed-in push
// session of the account.
//
//   journal listener ─► pending (account ─► folders, calendar) ─► after a quiet moment ─► each
//   session's queue ─► XMPP connection thread / held BOSH poll
//
// A change marked to be ignored ("x-EventID:IGNORE_EVENT") means "do not tell the device that made it":
// it is pushed to the account's sessions of every other device (another computer, the virtual drive's
// client, whose resource differs), never to those whose resource is the request's device id, and to
// nobody when the device is unknown. So an engine hears nothing of its own uploads, and another device
// of the account hears of them at once. Tests end sessions and close the XMPP port through the control
// route.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace localcloud {

class CDisk;
class CJournal;
class CSessions;
struct CChange;

// The push service's domain, as the client's credential and stanzas name it.
inline constexpr char kPushDomain[] = "push.tansy";
inline constexpr char kPushEventFolder[] = "8";
inline constexpr char kPushEventCalendar[] = "14";
// What the success stanza announces: the client pings after this much silence.
inline constexpr int kPushHeartbeatSeconds = 300;

struct CPushEvent
{
    std::string eventId;
    std::string folderId; // empty for a calendar event
    // The device whose sessions hear nothing of it (its own change); empty: every session.
    std::string exceptDevice;
    // When the latest change of the event was published; a session hears only of later changes.
    std::chrono::steady_clock::time_point changed;
};

// One signed-in push session's queue of events.
class CPushSession
{
public:
    CPushSession(int64_t accountId, std::string account, std::string resource, bool bosh)
        : m_accountId(accountId), m_account(std::move(account)), m_resource(std::move(resource)), m_bosh(bosh)
    {
    }

    // Waits up to ms for events and takes them all; empty after the wait or once ended.
    std::vector<CPushEvent> Take(int ms);
    // Whether the event changed after the session signed in (what it hears of).
    bool Heard(const CPushEvent& event) const;
    // Queues the event when the session hears of it.
    void Add(const CPushEvent& event);
    void End();
    bool Ended() const;

    int64_t AccountId() const { return m_accountId; }
    const std::string& Account() const { return m_account; }
    const std::string& Resource() const { return m_resource; }
    bool Bosh() const { return m_bosh; }

private:
    const int64_t m_accountId;
    const std::string m_account;
    const std::string m_resource;
    const bool m_bosh;
    const std::chrono::steady_clock::time_point m_signedIn = std::chrono::steady_clock::now();
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<CPushEvent> m_events;
    bool m_ended = false;
};

struct CPushCounts
{
    int xmpp = 0;        // live XMPP sessions of the account
    int bosh = 0;        // live BOSH sessions
    int64_t made = 0;    // sessions of the account signed in since start
    int64_t refused = 0; // sign-ins naming the account refused since start
    // Changes of the account's disk since start that raised a push for every device ("raised"), and
    // those marked to be ignored, which raise one only for the devices that did not make them
    // ("kept_from_maker"; none at all when the device is unknown).
    int64_t raised = 0;
    int64_t keptFromMaker = 0;
};

class CPushHub
{
public:
    CPushHub(CJournal& journal, CDisk& disk, CSessions& sessions);
    ~CPushHub();
    CPushHub(const CPushHub&) = delete;
    CPushHub& operator=(const CPushHub&) = delete;

    // Checks a push credential (Base64 of "pc:" + account + "@" + domain + ":" + token): a live session
    // of that account in the push domain. A new session for resource, or null when refused.
    std::shared_ptr<CPushSession> SignIn(const std::string& credential, const std::string& resource,
                                         bool bosh);
    void Remove(const std::shared_ptr<CPushSession>& session);
    // Ends the account's sessions (every session when account is empty); they see it at once.
    void EndSessions(const std::string& account);
    // accountId: the account's id, for the changes of its disk (0: those are not counted).
    CPushCounts Counts(const std::string& account, int64_t accountId = 0) const;
    // While held, changes are gathered but not delivered; the release delivers them as one push per
    // folder (tests use it to make a burst independent of the machine's speed).
    void HoldDelivery(bool hold);
    // Ends every session and the delivery thread (server shutdown).
    void Stop();

    // The message stanza of an event, addressed to the session's full JID.
    static std::string MessageStanza(const CPushSession& session, const CPushEvent& event);

private:
    void OnChange(const CChange& change);
    // The level-2 folder that folderId is or lies below; empty for the root or an unknown folder.
    std::string BoundFolder(int64_t accountId, std::string folderId);
    void DeliveryLoop();

    CJournal& m_journal;
    CDisk& m_disk;
    CSessions& m_sessions;
    int m_listener = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::shared_ptr<CPushSession>> m_live;
    std::map<std::string, int64_t> m_made;    // sessions signed in per account
    std::map<std::string, int64_t> m_refused; // sign-ins refused per account named
    std::map<int64_t, int64_t> m_raised;        // changes pushed to every device, per account id
    std::map<int64_t, int64_t> m_keptFromMaker; // marked changes, per account id
    // Per account, the events gathered since the last delivery, in order of first appearance.
    std::map<int64_t, std::vector<CPushEvent>> m_pending;
    std::chrono::steady_clock::time_point m_firstChange;
    std::chrono::steady_clock::time_point m_lastChange;
    bool m_stopping = false;
    bool m_held = false;
    std::thread m_delivery;
};

} // namespace localcloud
