// Routing, fault rules and caller checks of the local cloud's frame.
#include "localcloud/frame/Router.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Auth.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/store/XmlChars.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace localcloud {

// Finds the route for a request, checks the caller, applies fault rules and runs the handler.
// Admit works from the request head and says how the body is to be taken in; Dispatch works on the
// complete request, and m_callerChecked keeps it from repeating a check that Admit has passed. The
// first route added for a path decides for the whole path whether it is XML, spooled or a control
// path, so routes of different kinds should not share one. Faults are taken before the handler
// runs, and control paths are exempt from them.
void CRouter::Add(const std::string& method, const std::string& path, EAuth auth, Handler handler,
                  HeadCheck check)
{
    CRoute route{method, {}, auth, std::move(handler), false, {}, std::move(check)};
    if (!path.empty() && path.back() == '*')
        m_prefix[path.substr(0, path.size() - 1)].push_back(std::move(route));
    else
        m_exact[path].push_back(std::move(route));
}

void CRouter::AddXml(const std::string& path, const std::string& root, EAuth auth, Handler handler)
{
    m_exact[path].push_back(CRoute{{}, root, auth, std::move(handler), true});
}

// The path goes into the exact table as it stands, so a trailing '*' is no wildcard here, unlike
// in Add. The same holds for AddXml.
void CRouter::AddSpooled(const std::string& method, const std::string& path, EAuth auth,
                         const std::string& spoolFolder, Handler handler, HeadCheck check, bool keepsCutBody)
{
    m_exact[path].push_back(
        CRoute{method, {}, auth, std::move(handler), false, spoolFolder, std::move(check), keepsCutBody});
}

// An exact path wins over any prefix. The result points into the route tables, and adding a route
// to the same path may move its entries, so routes have to be in place before requests are served.
const std::vector<CRouter::CRoute>* CRouter::RoutesFor(const std::string& path) const
{
    if (const auto it = m_exact.find(path); it != m_exact.end())
        return &it->second;
    const std::vector<CRoute>* best = nullptr;
    size_t bestLength = 0;
    for (const auto& [prefix, routes] : m_prefix)
        if (path.compare(0, prefix.size(), prefix) == 0 && (!best || prefix.size() > bestLength)) {
            best = &routes;
            bestLength = prefix.size();
        }
    return best;
}

// The first match in the order of adding wins, so a route with an empty method, which accepts any
// method, hides those added after it on the same path.
const CRouter::CRoute* CRouter::Select(const std::vector<CRoute>& routes, const CRequest& request) const
{
    for (const CRoute& route : routes) {
        if (route.xml ? route.root == request.m_root
                      : (route.method.empty() || route.method == request.m_method))
            return &route;
    }
    return nullptr;
}

const CRouter::CRoute* CRouter::SelectByHead(const std::vector<CRoute>& routes, const CRequest& request) const
{
    // Needs a non-empty list, which Admit makes sure of. The route returned for an XML path serves
    // for the caller check only and need not be the one that Select later picks by root.
    if (!routes.front().xml)
        return Select(routes, request);
    // The operation of an XML interface is known from its body only: its path's routes must agree.
    for (const CRoute& route : routes)
        if (route.auth != routes.front().auth)
            return nullptr;
    return &routes.front();
}

bool CRouter::CheckCaller(const CRoute& route, CRequest& request, CReply& reply)
{
    // Set at the end of a successful check, so a request that Admit let through is not checked
    // again in Dispatch. If Admit could not settle on a route, the flag is still false and the
    // check happens there.
    if (request.m_callerChecked)
        return true;
    if ((route.auth == EAuth::Session && m_auth.CheckSession(request, request.m_caller) != 0) ||
        (route.check && !route.check(request))) {
        reply.Result(kResultAuthFailed, "authentication failed", 401);
        // RFC 7235: a 401 names how to sign in, which standard clients (CalDAV ones) need to answer it.
        reply.Header("WWW-Authenticate", "Basic realm=\"localcloud\"");
        return false;
    }
    if (route.auth == EAuth::Control && !m_auth.CheckControl(request)) {
        reply.Result(kResultForbidden, "control needs the control token over loopback", 403);
        return false;
    }
    request.m_callerChecked = true;
    return true;
}

// False means that reply already holds the refusal. True does not promise a route or a checked
// caller: an unknown path, or an XML path whose routes differ in auth, passes here and is settled
// by Dispatch once the body is known.
bool CRouter::Admit(CRequest& request, CReply& reply, CBodyPlan& plan)
{
    plan = CBodyPlan();
    const std::vector<CRoute>* routes = RoutesFor(request.m_path);
    if (!routes || routes->empty())
        return true;
    if (!routes->front().spoolFolder.empty())
        plan = CBodyPlan{kUploadBodyLimit, routes->front().spoolFolder, routes->front().keepsCutBody};
    const CRoute* route = SelectByHead(*routes, request);
    return !route || CheckCaller(*route, request, reply);
}

// True also when no parsing was needed. On a path without XML routes the body is parsed just for
// fault rules that look at the root, and Dispatch ignores a failure there.
bool CRouter::ParseXml(CRequest& request, bool isXmlPath)
{
    if (!isXmlPath && !m_faults.WantsRoot(request.m_path))
        return true;
    if (request.m_body.empty())
        return false;
    auto doc = std::make_shared<pugi::xml_document>();
    // A reference to NUL would cut its text short; marked, it reaches the name checks as a character
    // no name may hold.
    std::string marked;
    const std::string& body = CXmlChars::MarkNulReferences(request.m_body, marked) ? marked : request.m_body;
    // load_buffer makes its own copy, so the document may outlive marked, which ends with this
    // method.
    const pugi::xml_parse_result parsed = doc->load_buffer(body.data(), body.size());
    if (!parsed || !doc->document_element())
        return false;
    request.m_xml = std::move(doc);
    request.m_root = request.m_xml->document_element().name();
    return true;
}

// True when the full time passed, false when Stop ended the wait. After Stop it returns at once.
bool CRouter::Wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void CRouter::Stop()
{
    {
        // The flag changes under the mutex; otherwise a thread in Wait could test it, miss the
        // change and the notification, and sleep its full time.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopCv.notify_all();
}

std::optional<CFault> CRouter::TakeRequestCut(const std::string& path)
{
    const auto* routes = RoutesFor(path);
    // Control paths take no faults, here as in Dispatch, so a rule that matches every path cannot
    // block the routes that control the server.
    if (routes && !routes->empty() && routes->front().auth == EAuth::Control)
        return std::nullopt;
    return m_faults.Take(path, {}, true);
}

// True when the fault has settled the reply and the handler must not run. False lets the handler
// run, so with Cut, for example, the request takes full effect and just its reply is cut short.
bool CRouter::ApplyFault(const CFault& fault, CRequest& request, CReply& reply)
{
    reply.m_fault = CFaults::ActionName(fault.action);
    if (fault.delayMs > 0)
        Wait(fault.delayMs);
    switch (fault.action) {
    case EFaultAction::Status:
        reply.Text(fault.status, fault.body);
        return true;
    case EFaultAction::Result:
        reply.Result(fault.resultCode, fault.desc);
        return true;
    case EFaultAction::Garbage:
        reply.Text(200, fault.body.empty() ? CFaults::DefaultGarbage() : fault.body, "text/xml");
        return true;
    case EFaultAction::Drop:
        reply.m_drop = true;
        return true;
    case EFaultAction::Cut:
        reply.m_cutAfter = fault.bytes;
        return false;
    case EFaultAction::IgnoreRange:
        request.RemoveHeader("Range");
        return false;
    case EFaultAction::Gzip:
        if (request.Header("Accept-Encoding").find("gzip") != std::string::npos) {
            // Without the Range header the handler sees a request for the whole file, so Pack
            // later compresses the complete body and not a piece of it.
            request.RemoveHeader("Range");
            reply.m_packWhole = true;
        }
        return false;
    case EFaultAction::Slow:
        reply.m_paceBytes = fault.bytes;
        // delayMs serves twice for this action: as the wait before the switch and as the gap
        // between pieces.
        reply.m_paceMs = fault.delayMs;
        return false;
    case EFaultAction::Corrupt:
        reply.m_corrupt = true;
        return false;
    case EFaultAction::OverlongRange:
        // At least one extra byte, so a rule that gives no count still has an effect.
        reply.m_overlong = std::max<int64_t>(fault.bytes, 1);
        return false;
    case EFaultAction::Delay:
    case EFaultAction::CutRequest:
        return false;
    }
    return false;
}

void CRouter::Dispatch(CRequest& request, CReply& reply)
{
    const std::vector<CRoute>* routes = RoutesFor(request.m_path);
    const bool isXmlPath = routes && !routes->empty() && routes->front().xml;
    const bool isControl = routes && !routes->empty() && routes->front().auth == EAuth::Control;
    // Parsed before the fault is taken, because a rule may be matched by the root name that
    // ParseXml stores.
    const bool xmlOk = ParseXml(request, isXmlPath);

    if (!isControl) {
        if (auto fault = m_faults.Take(request.m_path, request.m_root, false);
            fault && ApplyFault(*fault, request, reply))
            return;
    }
    const CReply faulted = reply; // what the fault asks of the transport, kept over the handler

    if (isXmlPath && !xmlOk) {
        reply.Result(kResultBadRequest, "the body is not an XML document", 400);
        return;
    }
    const CRoute* route = routes ? Select(*routes, request) : nullptr;
    if (!route) {
        if (isXmlPath)
            reply.Result(kResultUnknownOperation, "unknown operation " + request.m_root, 404);
        else
            reply.Text(404, "no route for " + request.m_method + " " + request.m_path + "\n");
        return;
    }
    if (!CheckCaller(*route, request, reply))
        return;
    try {
        route->handler(request, reply);
    } catch (const std::exception& e) {
        reply.Result(kResultInternal, std::string("internal error: ") + e.what(), 500);
    } catch (...) {
        reply.Result(kResultInternal, "internal error", 500);
    }
    // The handler may have replaced the whole reply, so the fault's wishes are set again, also
    // after an exception. m_drop needs no such step, as a drop has returned before the handler.
    reply.m_cutAfter = faulted.m_cutAfter;
    reply.m_paceBytes = faulted.m_paceBytes;
    reply.m_paceMs = faulted.m_paceMs;
    reply.m_corrupt = faulted.m_corrupt;
    // Going past the range makes sense just for a partial reply; with any other status the extra
    // bytes are dropped.
    reply.m_overlong = reply.m_status == 206 ? faulted.m_overlong : 0;
    reply.m_fault = faulted.m_fault;
    // Packing comes last because it needs the body that the handler has finished.
    if (faulted.m_packWhole)
        reply.Pack();
}

} // namespace localcloud
