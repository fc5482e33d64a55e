// The frame's own probes, for tests and for trying the local cloud by hand:
// - POST or GET /localcloud/IProbe with body <whoAmI/> (signed in): <result resultCode="0"> with
//   <account>, <method>, <ignoreEvent> (0 or 1) and <bodySize>, in that order.
// - any method on /localcloud/echo (no sign-in): what arrived, one "name=value" line each (method,
//   range, content-type, content-encoding, body-size, body-md5), then `pad` bytes of 'x' when the
//   query asks for them (a body long enough to cut).
#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"

#include <cstdlib>

namespace localcloud {

namespace {

constexpr long kMaxPad = 64L << 20;

void WhoAmI(CRequest& request, CReply& reply)
{
    pugi::xml_document doc;
    pugi::xml_node result = NewResult(doc, 0);
    AddText(result, "account", request.m_caller.account);
    AddText(result, "method", request.m_method);
    AddText(result, "ignoreEvent", request.IgnoreEvent() ? "1" : "0");
    AddText(result, "bodySize", std::to_string(request.m_body.size()));
    reply.Xml(doc);
}

void Echo(CRequest& request, CReply& reply)
{
    std::string text = "method=" + request.m_method + "\n";
    text += "range=" + request.Header("Range") + "\n";
    text += "content-type=" + request.Header("Content-Type") + "\n";
    text += "content-encoding=" + request.Header("Content-Encoding") + "\n";
    text += "body-size=" + std::to_string(request.m_body.size()) + "\n";
    text += "body-md5=" + CBlobStore::Md5OfData(request.m_body) + "\n";
    const long pad = std::strtol(request.Param("pad").c_str(), nullptr, 10);
    if (pad > 0 && pad <= kMaxPad)
        text.append(static_cast<size_t>(pad), 'x');
    reply.Text(200, text);
}

} // namespace

void RegisterProbe(CRouter& router, CCloud&)
{
    router.AddXml("/localcloud/IProbe", "whoAmI", EAuth::Session, WhoAmI);
    router.Add("", "/localcloud/echo", EAuth::None, Echo);
}

} // namespace localcloud
