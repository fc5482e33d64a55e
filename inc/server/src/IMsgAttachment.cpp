// CIMsg: saving the MMS parts of a message fetched by getUniMsgByID, on the thread that parses the reply
// (the caller's when blocking, a transport thread otherwise).
//
// A part without url comes as a Base64 block behind the reply's XML (CMmsReply): the blocks follow it
// in the order of the parts that have none, each on one line ended by CR LF and preceded by an empty
// line (after lines of its own, such as part headers, which are skipped). A part with url is fetched
// from there as Base64 text, with the session's header block. Each file goes to the message's folder
// under a safe name and is written whole or not at all (CMmsFolder, CMmsFile). Only sizes are logged:
// contents, names and numbers of messages stay out of the logs.
#include "inc/server/src/IMsg.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/MmsFile.h"
#include "inc/server/src/MmsFolder.h"
#include "inc/server/src/MmsReply.h"
#include "inc/toolsHelp/Base64.h"
#include "inc/toolsHelp/StringCoding.h"
#include "service/Log.h"

#include <algorithm>
#include <climits>

namespace {

void Log(int level, int line, const char* function, const char* text)
{
    CLog::Instance()->Log(level, __FILE__, line, function, "%s", text);
}

} // namespace

int CIMsg::BeginParseAttachment(const std::string& reply, tagGetUniMsgByIDRet& ret)
{
    XLOG_FUNC_TRACE("CIMsg::BeginParseAttachment");
    std::vector<tagMsgCtn>& parts = ret.uniMsg.ctnLst;
    if (parts.empty()) {
        Log(CLOG_TRACE, __LINE__, "CIMsg::BeginParseAttachment", "Not MsgAttachment");
        return 0;
    }
    std::string folder;
    if (CreateMsgAttachmentPath(folder, ret.uniMsg.msgID) != 1) {
        Log(CLOG_ERROR, __LINE__, "CIMsg::BeginParseAttachment", "CreateMsgAttachmentPath Fail ");
        return -50;
    }
    int position = 0; // where the previous block ended; shared by the parts of this message
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        const bool embedded = part->url.empty();
        std::string path;
        if (!CMmsFolder::PartPath(folder, part->name, part->sn, path)) {
            Log(CLOG_ERROR, __LINE__, "CIMsg::BeginParseAttachment",
                "the message's folder lies outside its MMS folder");
            return embedded ? -1 : -50;
        }
        const int result =
            embedded ? parseMsgAttachMent(reply, path, position) : DownLoadMsgAttachmentByURL(part, path);
        if (result != 0)
            return result;
        part->localPath = path;
    }
    return 0;
}

int CIMsg::CreateMsgAttachmentPath(std::string& folder, const std::string& msgID)
{
    XLOG_FUNC_TRACE("CIMsg::CreateMsgAttachmentPath");
    return CMmsFolder::Make(CAas::GetUser(), msgID, folder) ? 1 : 0;
}

int CIMsg::parseMsgAttachMent(const std::string& reply, const std::string& path, int& position)
{
    XLOG_FUNC_TRACE("CIMsg::parseMsgAttachMent");
    const std::string text = Utf8ToAnsi(reply);
    // Blocks are searched for behind the message's XML only.
    const size_t from = std::max(CMmsReply::XmlLength(text), static_cast<size_t>(std::max(position, 0)));
    const size_t gap = text.find("\r\n\r\n", from);
    if (gap == std::string::npos || gap == 0)
        return -1;
    const size_t begin = gap + 4;
    const size_t stop = text.find("\r\n", begin);
    if (stop == std::string::npos || stop + 2 > static_cast<size_t>(INT_MAX))
        return -1;
    const std::string block = text.substr(begin, stop - begin);
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CIMsg::parseMsgAttachMent", "size = %zu",
                          block.size());
    std::string bytes;
    if (!DecodeBase64Exactly(block, bytes)) {
        Log(CLOG_ERROR, __LINE__, "CIMsg::parseMsgAttachMent",
            "stWrite Fail!!! (the block is no Base64 text)");
        return -1;
    }
    if (!CMmsFile::Write(path, bytes)) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CIMsg::parseMsgAttachMent",
                              "stWrite Fail!!! %s", CLog::GetLastErrorString(4294967295UL).c_str());
        return -1;
    }
    position = static_cast<int>(stop + 2);
    return 0;
}

int CIMsg::DownLoadMsgAttachmentByURL(std::vector<tagMsgCtn>::iterator part, std::string& path)
{
    XLOG_FUNC_TRACE("CIMsg::DownLoadMsgAttachmentByURL");
    tagDownloadToStringParam request;
    request.strUrl = part->url;
    request.strHeader = Session().m_strHttpHeader;
    CHttpX::DownloadToString(request); // blocking without a callback; the outcome is in the record
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "CIMsg::DownLoadMsgAttachmentByURL",
                          "DownloadToString strRet = %zu bytes", request.strResult.size());
    if (request.strResult.empty()) {
        Log(CLOG_ERROR, __LINE__, "CIMsg::DownLoadMsgAttachmentByURL", "DownLoadToString Fail!!!");
        return -50;
    }
    std::string bytes;
    if (!DecodeBase64Exactly(request.strResult, bytes)) {
        Log(CLOG_ERROR, __LINE__, "CIMsg::DownLoadMsgAttachmentByURL", "the fetched part is no Base64 text");
        return -50;
    }
    if (!CMmsFile::Write(path, bytes)) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CIMsg::DownLoadMsgAttachmentByURL",
                              "Fail Write To File %s", CLog::GetLastErrorString(4294967295UL).c_str());
        return -50;
    }
    Log(CLOG_TRACE, __LINE__, "CIMsg::DownLoadMsgAttachmentByURL", "Write To File OK");
    return 0;
}
