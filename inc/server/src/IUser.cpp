// CIUser: disk quota and login log of "/devapp/IUser".
#include "inc/server/src/IUser.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

// Sends the disk quota and login log queries as XML documents to one path and reads the replies
// into the caller's records. Both requests depend on m_block, which InitIUser fills through the
// registration below; until then CheckInit makes them return -1. Each hands
// CServerRequest::Exchange a lambda that parses the reply into ret, and the function pointer in
// ret serves as the key. The two parsers differ in encoding: the quota texts end up in the system
// code page, the login log stays UTF-8.
tagServerBlock CIUser::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_IUSER, "CIUser", [](const tagServerInitArgs& a) {
    CIUser::InitIUser(a.strUser, a.strAddress, a.strToken, a.strDeviceID);
});

namespace {

constexpr const char* kPath = "/devapp/IUser";
constexpr const char* kDeclaration = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>";

void LogError(const char* function, const char* text)
{
    CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function, "%s", text);
}

} // namespace

void CIUser::InitIUser(const std::string& user, const std::string& oseUrl, const std::string& token,
                       const std::string& deviceId)
{
    XLOG_FUNC_TRACE("CIUser::InitIUser");
    CServerFrame::Init("CIUser::InitIUser", m_block, {user, oseUrl, token, deviceId, std::string()},
                       [](const tagServerHeaderLines& lines) {
                           // The pieces are joined without separators, so each line taken from
                           // lines has to bring its own line end; one without it would run into
                           // the next header.
                           return "Content-Type: text/xml\r\n" + lines.strAuthorization +
                                  "pragma: no-cache\r\n" + lines.strDeviceID + lines.strChannel +
                                  lines.strUserAgent;
                       });
}

int CIUser::GetDiskInfo(const tagGetDiskInfoParam& param, tagGetDiskInfoRet& ret, bool async, void* user)
{
    CServerOperation op("CIUser::GetDiskInfo", m_block, "getDiskInfo");
    if (!op.CheckInit())
        return -1;
    op.xml.AddChildElem("MSISDN", param.strMSISDN);
    // The lambda holds ret by reference, so the parsed sizes land directly in the caller's record.
    return CServerRequest::Exchange(op.session, kPath, kDeclaration + op.xml.GetDoc(), async,
                                    reinterpret_cast<void*>(ret.lpFunction), user,
                                    [&](const std::string& reply) { return ParseGetDiskInfo(reply, ret); });
}

int CIUser::ParseGetDiskInfo(const std::string& reply, tagGetDiskInfoRet& ret)
{
    XLOG_FUNC_TRACE("CIUser::ParseGetDiskInfo");
    CMarkup xml;
    const int result = CServerRequest::ReadResult(Utf8ToAnsi(reply), xml, nullptr);
    // Only an unreadable reply is logged here. Another nonzero code from the server goes back as
    // it is, with ret untouched.
    if (result == SERVER_PARSE_ERROR)
        LogError("CIUser::ParseGetDiskInfo", "Parse Error!");
    if (result != 0)
        return result;
    xml.IntoElem();
    // A reply without diskInfo still returns 0 and leaves both sizes as the caller had them, so 0
    // alone does not prove that they were filled.
    if (!xml.FindElem("diskInfo"))
        return result;
    xml.IntoElem();
    // FindElem searches forward from the current element, so diskSize is found behind
    // freeDiskSize, in that order. A missing element leaves its member unchanged.
    if (xml.FindElem("freeDiskSize"))
        ret.freeDiskSize = xml.GetData();
    if (xml.FindElem("diskSize"))
        ret.diskSize = xml.GetData();
    return result;
}

int CIUser::GetLoginLog(const tagGetLoginLogParam& param, tagGetLoginLogRet& ret, bool async)
{
    CServerOperation op("CIUser::GetLoginLog", m_block, "getLoginLog");
    if (!op.CheckInit())
        return -1;
    op.xml.AddChildElem("user", param.user);
    op.xml.AddChildElem("type", param.type);
    return CServerRequest::Exchange(op.session, kPath, kDeclaration + op.xml.GetDoc(), async,
                                    reinterpret_cast<void*>(ret.lpFunction), nullptr,
                                    [&](const std::string& reply) { return ParseGetLoginLog(reply, ret); });
}

int CIUser::ParseGetLoginLog(const std::string& reply, tagGetLoginLogRet& ret)
{
    XLOG_FUNC_TRACE("CIUser::ParseGetLoginLog");
    CMarkup xml;
    const int result = CServerRequest::ReadResult(reply, xml, nullptr);
    if (result == SERVER_PARSE_ERROR)
        LogError("CIUser::ParseGetLoginLog", "Parse Error!");
    if (result != 0 || !xml.FindChildElem("loginLog"))
        return result;
    xml.IntoElem();
    const std::pair<const char*, std::string*> fields[] = {
        {"usr", &ret.usr},
        {"userID", &ret.userID},
        {"loginType", &ret.loginType},
        {"clientType", &ret.clientType},
        {"clientIP", &ret.clientIP},
        {"clientVersion", &ret.clientVersion},
        {"loginTime", &ret.loginTime},
        {"aasLoginID", &ret.aasLoginID},
        {"status", &ret.status},
        {"statusText", &ret.statusText},
        {"proxyIp", &ret.proxyIp},
        {"mac", &ret.mac},
    };
    for (const auto& [name, member] : fields) {
        // Going back to the first child before each search lets the fields arrive in any order:
        // mac ahead of usr still fills both. A field the reply lacks is emptied, so no text from
        // an earlier reply survives in a reused record.
        xml.ResetChildPos();
        *member = xml.FindChildElem(name) ? xml.GetChildData() : std::string();
    }
    return result;
}
