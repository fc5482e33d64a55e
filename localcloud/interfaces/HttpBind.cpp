// The push service over HTTP, "/http-bind" (BOSH; no sign-in: the body carries the credential):
//
//   <body rid from="account@DOMAIN" to wait .../>        -> <body sid wait .../>        a new session
//   <body rid sid ...><auth mechanism="TOKEN" resource>   -> <body><success heartbeat/></body>
//                                                            or <body><failure>...</failure></body>
//   <body rid sid .../> (signed in)                       -> held until a push is ready or the wait
//                                                            ends: <body> with one <message> per push
//   an unknown or ended session                           -> <body type="terminate"
//   condition="item-not-found"/>
//
// A session that no poll has reached for kIdleSeconds is forgotten.
#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/push/PushHub.h"
#include "localcloud/store/Ids.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace localcloud {

namespace {

constexpr char kBoshNs[] = "http://jabber.org/protocol/httpbind";
constexpr char kSaslNs[] = "urn:ietf:params:xml:ns:xmpp-sasl";
// The longest a poll is held; the client's body asks for 30 s.
constexpr int kMaxWaitSeconds = 30;
// Must stay above kMaxWaitSeconds: lastSeen is stamped when a poll begins, so with a smaller limit
// a poll still being held could count as idle.
constexpr int64_t kIdleSeconds = 120;

// NewSession makes the entry with push null, Authenticate fills push in, and Forget or the sweep
// in NewSession drops the entry.
struct CBoshSession
{
    std::shared_ptr<CPushSession> push; // null until signed in
    std::chrono::steady_clock::time_point lastSeen;
};

// The mutex guards the map and the fields of its entries. It is held during hub.Remove but not
// while a poll waits.
struct CBoshSessions
{
    std::mutex mutex;
    std::map<std::string, CBoshSession> bySid;
};

// The returned node is a handle into doc, so doc must outlive it.
pugi::xml_node NewBody(pugi::xml_document& doc)
{
    pugi::xml_node body = doc.append_child("body");
    body.append_attribute("xmlns") = kBoshNs;
    return body;
}

void Terminate(CReply& reply)
{
    pugi::xml_document doc;
    pugi::xml_node body = NewBody(doc);
    body.append_attribute("type") = "terminate";
    body.append_attribute("condition") = "item-not-found";
    reply.Xml(doc);
}

// Does nothing when the sid is already gone, so two polls that both see the session end may both
// call it.
void Forget(CPushHub& hub, CBoshSessions& sessions, const std::string& sid)
{
    std::lock_guard<std::mutex> lock(sessions.mutex);
    const auto found = sessions.bySid.find(sid);
    if (found == sessions.bySid.end())
        return;
    if (found->second.push)
        hub.Remove(found->second.push);
    sessions.bySid.erase(found);
}

void NewSession(CBoshSessions& sessions, CPushHub& hub, CReply& reply)
{
    const std::string sid = CIds::RandomHex(16);
    {
        std::lock_guard<std::mutex> lock(sessions.mutex);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = sessions.bySid.begin(); it != sessions.bySid.end();) {
            // Idle sessions are swept only here, when another one is opened; no timer runs. One
            // last seen 121 s ago goes, one at exactly 120 s stays.
            const bool idle = now - it->second.lastSeen > std::chrono::seconds(kIdleSeconds);
            if (idle && it->second.push)
                hub.Remove(it->second.push);
            // erase returns the next valid iterator; advancing the erased one would be undefined.
            it = idle ? sessions.bySid.erase(it) : std::next(it);
        }
        sessions.bySid[sid].lastSeen = now;
    }
    pugi::xml_document doc;
    pugi::xml_node body = NewBody(doc);
    body.append_attribute("sid") = sid.c_str();
    body.append_attribute("wait") = kMaxWaitSeconds;
    body.append_attribute("hold") = 1;
    body.append_attribute("from") = kPushDomain;
    reply.Xml(doc);
}

void Authenticate(CBoshSessions& sessions, CPushHub& hub, const std::string& sid, pugi::xml_node auth,
                  CReply& reply)
{
    // Signs in before taking the lock, so other sessions are not held up meanwhile.
    std::shared_ptr<CPushSession> push =
        hub.SignIn(auth.text().get(), auth.attribute("resource").value(), true);
    pugi::xml_document doc;
    pugi::xml_node body = NewBody(doc);
    // A refused sign-in leaves the entry as it was, so the client can try again under the same
    // sid.
    if (!push) {
        pugi::xml_node failure = body.append_child("failure");
        failure.append_attribute("xmlns") = kSaslNs;
        failure.append_child("not-authorized");
        return reply.Xml(doc);
    }
    {
        std::lock_guard<std::mutex> lock(sessions.mutex);
        // The lock was free since HttpBind looked the sid up, so the entry may have been erased;
        // [] then makes it again.
        CBoshSession& session = sessions.bySid[sid];
        // A second sign-in on the same sid replaces the first, whose push session must leave the
        // hub.
        if (session.push)
            hub.Remove(session.push);
        session.push = push;
        session.lastSeen = std::chrono::steady_clock::now();
    }
    pugi::xml_node success = body.append_child("success");
    success.append_attribute("xmlns") = kSaslNs;
    success.append_attribute("heartbeat") = kPushHeartbeatSeconds;
    reply.Xml(doc);
}

void Poll(CBoshSessions& sessions, CPushHub& hub, const std::string& sid, int waitSeconds, CReply& reply)
{
    // This copy keeps the push session alive during the wait below, which runs without the lock,
    // even if another request erases the entry.
    std::shared_ptr<CPushSession> push;
    {
        std::lock_guard<std::mutex> lock(sessions.mutex);
        const auto found = sessions.bySid.find(sid);
        if (found != sessions.bySid.end()) {
            push = found->second.push;
            found->second.lastSeen = std::chrono::steady_clock::now();
        }
    }
    // A poll before sign-in also ends here: its entry is dropped and the client must start over.
    if (!push || push->Ended()) {
        Forget(hub, sessions, sid);
        return Terminate(reply);
    }
    const std::vector<CPushEvent> events = push->Take(waitSeconds * 1000);
    // The session may have ended during the wait, so it is checked again.
    if (push->Ended()) {
        Forget(hub, sessions, sid);
        return Terminate(reply);
    }
    pugi::xml_document doc;
    pugi::xml_node body = NewBody(doc);
    for (const CPushEvent& event : events) {
        pugi::xml_document message;
        const std::string text = CPushHub::MessageStanza(*push, event);
        // Copies the stanza into the reply, since message is destroyed at the end of each pass. A
        // stanza that does not parse is left out.
        if (message.load_buffer(text.data(), text.size()))
            body.append_copy(message.first_child());
    }
    reply.Xml(doc);
}

void HttpBind(CCloud& cloud, CBoshSessions& sessions, CRequest& request, CReply& reply)
{
    pugi::xml_document doc;
    const pugi::xml_node body =
        doc.load_buffer(request.m_body.data(), request.m_body.size()) ? doc.child("body") : pugi::xml_node();
    if (!body)
        return reply.Text(400, "not a BOSH body\n");
    const std::string sid = body.attribute("sid").value();
    // Only a missing sid attribute opens a session; an empty one goes on to the lookup below.
    if (sid.empty() && body.attribute("sid").empty())
        return NewSession(sessions, cloud.Push(), reply);
    {
        // This lock must be released before Authenticate or Poll, which take the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> lock(sessions.mutex);
        if (!sessions.bySid.count(sid))
            return Terminate(reply);
    }
    if (const pugi::xml_node auth = body.child("auth"))
        return Authenticate(sessions, cloud.Push(), sid, auth, reply);
    const int wait = body.attribute("wait").as_int(kMaxWaitSeconds);
    // A wait of 10 stays 10; 0, -5, 90 or a missing one become 30.
    Poll(sessions, cloud.Push(), sid, wait > 0 && wait < kMaxWaitSeconds ? wait : kMaxWaitSeconds, reply);
}

} // namespace

void RegisterHttpBind(CRouter& router, CCloud& cloud)
{
    // Lives as long as the routes, which is for the life of the process.
    const auto sessions = std::make_shared<CBoshSessions>();
    // The mutex makes CBoshSessions neither copyable nor movable, so the handler shares it by
    // pointer. cloud is held by reference and must outlive the route.
    router.Add("POST", "/http-bind", EAuth::None, [&cloud, sessions](CRequest& request, CReply& reply) {
        HttpBind(cloud, *sessions, request, reply);
    });
}

} // namespace localcloud
