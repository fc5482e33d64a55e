// CIPublic: the session, the configuration request and its reader.
//
// Reply: <result resultCode="0"><configInfo><parisItemList><pairsItem><key/><value/></pairsItem>...
// </parisItemList><version/></configInfo></result>; a pair's key and value in any order, the version
// behind the pair list.
#include "inc/server/src/IPublic.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

// Asks the server for its configuration and turns the reply into a map of key and value pairs plus
// a version. InitIPublic must have stored a session in m_block before getCommConfig can send
// anything. The request goes through CServerFrame::Exchange, which is given ParseGetCommConfig as
// its reader.
tagServerBlock CIPublic::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_IPUBLIC, "CIPublic", [](const tagServerInitArgs& a) {
    CIPublic::InitIPublic(a.strUser, a.strAddress, a.strToken, a.strDeviceID, std::string());
});

namespace {

constexpr const char* kPath = "/devapp/ICommon";
constexpr int kNotInit = -2;

std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    // The fields are joined as they are, so each must end its own line or be empty.
    return "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strSessionID + lines.strDeviceID + lines.strChannel + lines.strUserAgent;
}

} // namespace

tagServerBlock CIPublic::GetHttpHeader()
{
    return CServerBlock::Load(m_block);
}

void CIPublic::InitIPublic(const std::string& user, const std::string& oseUrl, const std::string& token,
                           const std::string& deviceId, const std::string& sessionId)
{
    XLOG_FUNC_TRACE("CIPublic::InitIPublic");
    CServerFrame::Init("CIPublic::InitIPublic", m_block, {user, oseUrl, token, deviceId, sessionId},
                       ComposeHeader);
}

int CIPublic::getCommConfig(const std::string& version, tagConfigInfoRet& ret, GetCommConfigCallback callback,
                            void* user)
{
    CServerOperation op("CIPublic::getCommConfig", m_block, "getCommConfig");
    if (!op.CheckInit())
        return kNotInit;
    // The version is placed directly in the operation's document, without a request element around
    // it.
    op.xml.AddChildElem("version", version);
    tagServerPost post;
    post.strPath = kPath;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kProlog, op.xml);
    return CServerFrame::Exchange(
        op.session, post, callback != nullptr, reinterpret_cast<void*>(callback), user,
        [&ret](const std::string& reply) { return ParseGetCommConfig(reply, ret); });
}

int CIPublic::ParseGetCommConfig(const std::string& reply, tagConfigInfoRet& ret)
{
    XLOG_FUNC_TRACE("CIPublic::ParseGetCommConfig");
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CIPublic::ParseGetCommConfig", "%s", reply.c_str());
    CMarkup xml;
    const int code = CServerFrame::ReadResult(Utf8ToAnsi(reply), xml, "CIPublic::ParseGetCommConfig");
    if (code != 0)
        return code;
    if (!xml.FindChildElem("configInfo"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    if (xml.FindChildElem("parisItemList")) {
        xml.IntoElem();
        while (xml.FindChildElem("pairsItem")) {
            xml.IntoElem();
            const std::string key = ChildText(xml, "key");
            const std::string value = ChildText(xml, "value");
            xml.OutOfElem();
            // Pairs without a key are dropped. The map is not cleared first, so new pairs merge
            // into old ones and the last value wins: a=1 followed by a=2 leaves a=2.
            if (!key.empty())
                ret.mapPairs[key] = value;
        }
        // Back in configInfo, the pair list is the current child, which is why the search for the
        // version starts behind it.
        xml.OutOfElem();
    }
    // Behind the pair list; anywhere when there is none.
    ret.strVersion = xml.FindChildElem("version") ? xml.GetChildData() : std::string();
    return 0;
}
