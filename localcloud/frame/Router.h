// The local cloud's request frame: finds the route of a request, applies the fault rules, checks the
// caller and runs the route.
//
//   CHttpServer --CRequest--> Dispatch: route by path (and by the XML body's root element for XML
//   interfaces) -> fault rule? -> caller check (session or control token) -> handler --CReply-->
//
// Routes are added by the interface files under localcloud/interfaces/, all registered in
// Interfaces.cpp. The caller is checked from the request head, before the body is read (Admit), where
// the route is known from the path and method alone; a body larger than its route takes is refused
// (413) unread. A failed check answers HTTP 401 with <result resultCode="200000401"/>; an XML
// interface asked for an operation it does not have answers 404 with 200000404; a body that is not
// XML answers 400 with 200000400; a handler that throws answers 500 with 200000500. Control routes
// are never subject to fault rules, so a test can always clear them.
#pragma once

#include "localcloud/frame/Faults.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CAuth;
class CReply;
class CRequest;

enum class EAuth
{
    None,
    Session,
    Control,
};

using Handler = std::function<void(CRequest& request, CReply& reply)>;
// A route's own check of the caller from the request head, for addresses that carry a ticket instead
// of a session; false refuses the request (401) before its body is read.
using HeadCheck = std::function<bool(const CRequest& request)>;

// The largest request bodies: the XML, JSON and form interfaces take a few megabytes at most (a
// message with its attachments), uploads a file below 4 GB, packed or not.
constexpr int64_t kSmallBodyLimit = int64_t(16) << 20;
constexpr int64_t kUploadBodyLimit = (int64_t(4) << 30) + (int64_t(64) << 20);

// Where the body of an admitted request goes and how large it may be.
struct CBodyPlan
{
    int64_t maxBytes = kSmallBodyLimit;
    // "" keeps the body in memory.
    std::string spoolFolder{};
    // A body cut short by a broken connection still reaches the handler (see AddSpooled).
    bool keepsCutBody = false;
};

// The handler of a route that needs context (mostly the cloud): each call goes on to handler with it.
// The context must outlive the router.
template <class Context> Handler Bound(Context& context, void (*handler)(Context&, CRequest&, CReply&))
{
    return [&context, handler](CRequest& request, CReply& reply) { handler(context, request, reply); };
}

class CRouter
{
public:
    CRouter(CAuth& auth, CFaults& faults) : m_auth(auth), m_faults(faults) {}

    // A route by path (exact; a trailing '*' matches a prefix) and method ("" = any method); its body
    // is kept in memory (kSmallBodyLimit).
    void Add(const std::string& method, const std::string& path, EAuth auth, Handler handler,
             HeadCheck check = {});
    // An operation of an XML interface: any method, the path, and the root element of the body.
    void AddXml(const std::string& path, const std::string& root, EAuth auth, Handler handler);
    // A route whose request body goes to a file in spoolFolder as it arrives (large uploads cost no
    // memory; kUploadBodyLimit); the handler finds it in CRequest::m_bodyFile. Exact paths only. With
    // keepsCutBody the route stores bytes as they arrive, as resumable upload servers do: a body whose
    // connection breaks (a cut-request fault) is handled with what came; its reply is never sent.
    void AddSpooled(const std::string& method, const std::string& path, EAuth auth,
                    const std::string& spoolFolder, Handler handler, HeadCheck check = {},
                    bool keepsCutBody = false);

    // What the head of a request allows before its body is read: the caller's check (session, control
    // token, the route's own) where the path and method name the route, XML interfaces included when
    // all operations of the path need the same; and the body's plan. False with reply filled (401,
    // 403) when the caller is refused.
    bool Admit(CRequest& request, CReply& reply, CBodyPlan& plan);
    void Dispatch(CRequest& request, CReply& reply);
    // Consumes a cut-request rule for the path; the transport applies it while reading the body.
    std::optional<CFault> TakeRequestCut(const std::string& path);
    // Wakes every delay in progress and makes later ones return at once.
    void Stop();
    // Waits ms (a fault's delay or pace); false when the router stopped meanwhile.
    bool Wait(int ms);

private:
    struct CRoute
    {
        std::string method;
        std::string root;
        EAuth auth = EAuth::None;
        Handler handler;
        bool xml = false;
        std::string spoolFolder{};
        HeadCheck check{};
        bool keepsCutBody = false;
    };

    // The routes of a path: the exact ones, else those of the longest matching prefix.
    const std::vector<CRoute>* RoutesFor(const std::string& path) const;
    const CRoute* Select(const std::vector<CRoute>& routes, const CRequest& request) const;
    // The route whose caller check holds for the request before its body is read, or null.
    const CRoute* SelectByHead(const std::vector<CRoute>& routes, const CRequest& request) const;
    // True when the caller may use the route; otherwise reply holds the refusal.
    bool CheckCaller(const CRoute& route, CRequest& request, CReply& reply);
    bool ParseXml(CRequest& request, bool isXmlPath);
    // True when the request is answered by the fault itself.
    bool ApplyFault(const CFault& fault, CRequest& request, CReply& reply);

    CAuth& m_auth;
    CFaults& m_faults;
    std::map<std::string, std::vector<CRoute>> m_exact;
    std::map<std::string, std::vector<CRoute>> m_prefix;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
};

} // namespace localcloud
