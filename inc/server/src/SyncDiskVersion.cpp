// CISyncDiskOper: the shared session (Init) and the version information of one sync-disk file
// (getFileVerInfo), posted to the caller's address as it stands.
//
// The file id goes out as text: ids are 20-digit strings, which no 32-bit number holds. A blocking call
// reports the reply's resultCode, so a refusal is never taken for a success; the reply text itself is
// handed back unread for the caller's own reader.
#include "inc/server/src/ISyncDiskOper.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

tagServerBlock CISyncDiskOper::m_block;

namespace {

constexpr int kNotInit = -1;
constexpr int kNotEncoded = -1;

} // namespace

tagServerBlock CISyncDiskOper::Session()
{
    return CServerBlock::Load(m_block);
}

int CISyncDiskOper::Init(const std::string& user, const std::string& address, const std::string& token,
                         const std::string& sessionId)
{
    XLOG_FUNC_TRACE("CISyncDiskOper::Init");
    CServerBlock::LogInit("CISyncDiskOper::Init", user, address, token);
    tagServerHeaderLines lines;
    if (!CServerFrame::HeaderLines({user, address, token, std::string(), sessionId}, lines)) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CISyncDiskOper::Init",
                              "the credential could not be encoded; the object stays as it was");
        return kNotEncoded;
    }
    tagServerBlock block;
    block.m_strUser = user;
    block.m_strOseUrl = address;
    block.m_strHttpHeader = "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
                            lines.strSessionID + lines.strChannel + lines.strUserAgent;
    CServerBlock::Store(m_block, std::move(block));
    m_bIsInit = true;
    return 1;
}

int CISyncDiskOper::GetFileVerInfo(const std::string& contentID, std::string& reply, void* key, bool async)
{
    XLOG_FUNC_TRACE("CISyncDiskOper::GetFileVerInfo");
    if (!m_bIsInit) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CISyncDiskOper::GetFileVerInfo", "Not Init!");
        return kNotInit;
    }
    const tagServerBlock session = Session();
    CMarkup xml;
    xml.AddElem("getFileVerInfo");
    xml.AddChildElem("account", session.m_strUser);
    xml.AddChildElem("contentID", contentID);
    const std::string body = AnsiToUtf8(m_strXmlHead + xml.GetDoc());
    if (async)
        return CServerRequest::Start(session.m_strOseUrl, session.m_strHttpHeader, body, key, nullptr);
    const int status = CServerRequest::Send(session.m_strOseUrl, session.m_strHttpHeader, body, reply);
    if (status != 0)
        return status;
    CMarkup result;
    return CServerRequest::ReadResult(Utf8ToAnsi(reply), result, nullptr);
}
