// CIMsg: the session of the message interface (init, header block, the copy a request works with).
// The operations live in IMsgBackup.cpp, IMsgManage.cpp, IMsgQuery.cpp and IMsgAttachment.cpp.
#include "inc/server/src/IMsg.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"

tagServerBlock CIMsg::m_block;

REGISTER_SERVER_INIT(SERVER_INIT_IMSG, "CIMsg", [](const tagServerInitArgs& a) {
    CIMsg::InitIMsg(a.strUser, a.strAddress, a.strToken, a.strDeviceID);
});

namespace {

// The message servers take an HTML content type and close each connection; the block has no session
// line and no Accept line. The same block goes with the downloads of MMS parts.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    return "Connection: close\r\nContent-Type: text/html;charset=utf-8\r\n" + lines.strAuthorization +
           "pragma: no-cache\r\n" + lines.strDeviceID + lines.strChannel + lines.strUserAgent;
}

} // namespace

tagServerBlock CIMsg::Session()
{
    return CServerBlock::Load(m_block);
}

void CIMsg::InitIMsg(const std::string& user, const std::string& url, const std::string& token,
                     const std::string& deviceId)
{
    XLOG_FUNC_TRACE("CIMsg::InitIMsg");
    CServerFrame::Init("CIMsg::InitIMsg", m_block, {user, url, token, deviceId, std::string()},
                       ComposeHeader);
}
