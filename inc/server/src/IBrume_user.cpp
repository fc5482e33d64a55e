// CIBrume_user: reading and writing the service settings of "/devapp/brume_user.IUser".
#include "inc/server/src/IBrume_user.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

// Reads and writes an account's loginNotify value by posting small XML documents to one path and
// reading the XML replies. Init has to run first, because it fills the static block from which
// CServerOperation takes the session for both requests. An operation then builds its body and
// hands it to CServerRequest::Exchange with a lambda around the matching Parse function, which
// fills the caller's record. Before Init an operation ends with -1 and never gets as far as the
// exchange.
tagServerBlock CIBrume_user::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_IBRUME_USER, "CIBrume_user", [](const tagServerInitArgs& a) {
    CIBrume_user::Init(a.strUser, a.strAddress, a.strToken, a.strDeviceID, std::string());
});

namespace {

constexpr const char* kPath = "/devapp/brume_user.IUser";
constexpr const char* kDeclaration = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>\r\n";

} // namespace

void CIBrume_user::Init(const std::string& user, const std::string& oseUrl, const std::string& token,
                        const std::string& deviceId, const std::string& sessionId)
{
    XLOG_FUNC_TRACE("CIBrume_user::Init");
    // The five values are matched by position and are all strings, so a swapped pair would still
    // compile and put, say, the token where the address belongs.
    CServerFrame::Init("CIBrume_user::Init", m_block, {user, oseUrl, token, deviceId, sessionId},
                       [](const tagServerHeaderLines& lines) {
                           // The pieces are joined without separators: a member of lines that is
                           // followed by another line has to bring its own line end or be empty,
                           // or two header lines would run together.
                           return "Content-Type: text/xml;UTF-8\r\n" + lines.strAuthorization +
                                  "pragma: no-cache\r\n" + lines.strSessionID + lines.strDeviceID +
                                  "Accept: text/xml\r\n" + lines.strChannel + lines.strUserAgent;
                       });
}

int CIBrume_user::GetSvcSetting(const tagGetSvcSettingReq& req, tagGetSvcSettingRes& res,
                                void (*callback)(int, const tagGetSvcSettingRes&), void* user)
{
    CServerOperation op("CIBrume_user::GetSvcSetting", m_block, "getSvcSetting");
    if (!op.CheckInit())
        return -1;
    // Stepping into the root first makes AddElem place getSvcSettingReq inside it and select it,
    // so account lands one level deeper: getSvcSetting, getSvcSettingReq, account.
    op.xml.IntoElem();
    op.xml.AddElem("getSvcSettingReq");
    op.xml.AddChildElem("account", req.account);
    return CServerRequest::Exchange(op.session, kPath, kDeclaration + op.xml.GetDoc(), callback != nullptr,
                                    reinterpret_cast<void*>(callback), user,
                                    [&](const std::string& reply) { return ParseGetSvcSetting(reply, res); });
}

int CIBrume_user::ParseGetSvcSetting(const std::string& reply, tagGetSvcSettingRes& res)
{
    XLOG_FUNC_TRACE("CIBrume_user::ParseGetSvcSetting");
    CMarkup xml;
    const int result = CServerRequest::ReadResult(Utf8ToAnsi(reply), xml, &res.strHeadText);
    // The setting is read whatever the code says: a refusal may still carry it.
    if (xml.GetTagName() != "result" || !xml.FindChildElem("getSvcSettingRes"))
        return result;
    xml.IntoElem();
    // A missing loginNotify empties the field, so a reused record shows no old value; the early
    // return above leaves the field as it was.
    res.loginNotify = xml.FindChildElem("loginNotify") ? xml.GetChildData() : std::string();
    return result;
}

int CIBrume_user::SetSvcSetting(const tagSetSvcSettingReq& req, tagSetSvcSettingRes& res,
                                void (*callback)(int, const tagSetSvcSettingRes&), void* user)
{
    CServerOperation op("CIBrume_user::SetSvcSetting", m_block, "setSvcSetting");
    if (!op.CheckInit())
        return -1;
    op.xml.IntoElem();
    op.xml.AddElem("setSvcSettingReq");
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("loginNotify", req.loginNotify);
    return CServerRequest::Exchange(op.session, kPath, kDeclaration + op.xml.GetDoc(), callback != nullptr,
                                    reinterpret_cast<void*>(callback), user,
                                    [&](const std::string& reply) { return ParseSetSvcSetting(reply, res); });
}

int CIBrume_user::ParseSetSvcSetting(const std::string& reply, tagSetSvcSettingRes& res)
{
    XLOG_FUNC_TRACE("CIBrume_user::ParseSetSvcSetting");
    CMarkup xml;
    // Only the result code and the head text are taken; the reply is not searched for the stored
    // setting, so reading it back needs GetSvcSetting.
    return CServerRequest::ReadResult(Utf8ToAnsi(reply), xml, &res.strHeadText);
}
