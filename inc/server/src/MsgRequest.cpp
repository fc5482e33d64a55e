// CMsgRequest: sending and reply heads of CIMsg.
#include "inc/server/src/MsgRequest.h"

#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerRequest.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

// Serialises a CIMsg document behind the standalone prolog for the server frame, and reduces a
// reply to one status code. The two steps share no state: a blocking caller passes the text Post
// left in reply on to ReadHead.
int CMsgRequest::Post(const tagServerBlock& session, const char* path, const CMarkup& xml, bool async,
                      void* key, void* user, std::string& reply)
{
    tagServerPost post;
    post.strPath = path;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kPrologStandalone, xml);
    return CServerFrame::Post(session, post, async, key, user, reply);
}

int CMsgRequest::ReadHead(const std::string& text, CMarkup& xml, const char* function, int noRoot,
                          bool logParseError)
{
    const int code = CServerRequest::ReadResult(text, xml, nullptr);
    // ReadResult's parse error alone does not say whether the root or the code was at fault, so
    // the tag name decides. With noRoot -1, a reply rooted "html" gives -1, while a "result"
    // without a usable code keeps SERVER_PARSE_ERROR.
    if (code == SERVER_PARSE_ERROR && xml.GetTagName() != "result") {
        if (logParseError)
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function, "Parse Error!");
        return noRoot;
    }
    return code;
}
