// The local cloud's request frame: finds the route of a request, applies the fault rules, checks the
// caller and runs the route.
//
//   CHttpServer --CRequest--> Dispatch: route by path (and by the XML body's root element for XML
//   interfaces) -> fault rule? -> caller check (session or control token) -> handler --CReply-->
//
// Routes are added by the interface files under localcloud/interfaces/, all registered in
// Interfaces.cpp. A failed check answers HTTP 401 with <result resultCode="200000401"/>; an XML
// interface asked for an operation it does not have answers 404 with 200000404; a body that is not
// XML answers 400 with 200000400; a handler that throws answers 500 with 200000500. Control routes
// are never subject to fault rules, so a test can always clear them.
#pragma once

#include "localcloud/frame/Faults.h"

#include <condition_variable>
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

    // A route by path (exact; a trailing '*' matches a prefix) and method ("" = any method).
    void Add(const std::string& method, const std::string& path, EAuth auth, Handler handler);
    // An operation of an XML interface: any method, the path, and the root element of the body.
    void AddXml(const std::string& path, const std::string& root, EAuth auth, Handler handler);
    // A route whose request body goes to a file in spoolFolder as it arrives (large uploads cost no
    // memory); the handler finds it in CRequest::m_bodyFile. Exact paths only.
    void AddSpooled(const std::string& method, const std::string& path, EAuth auth,
                    const std::string& spoolFolder, Handler handler);
    // The spool folder of the path's routes, "" when its bodies are kept in memory.
    std::string SpoolFolder(const std::string& path) const;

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
    };

    // The routes of a path: the exact ones, else those of the longest matching prefix.
    const std::vector<CRoute>* RoutesFor(const std::string& path) const;
    const CRoute* Select(const std::vector<CRoute>& routes, const CRequest& request) const;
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
