// CIUploadAndDownload: offline tasks, downloads the server makes from the web into the cloud disk
// (addOffLineTask, getOffLine, updateOffLineTask) and the reader of their listing. Their bodies are one
// line of text with a prolog of their own; every value is XML-escaped, so a web address with "&" or
// "<" arrives as it was given, and plain values go out exactly as before.
#include "inc/server/src/IUploadAndDownload.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/server/src/XmlText.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

namespace {

constexpr const char* kOfflineProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Posts one offline body; asynchronous with key, or blocking with the converted reply in reply.
int PostOffline(const tagServerBlock& session, const std::string& document, bool async, void* key,
                std::string& reply)
{
    tagServerPost post;
    post.strPath = "/devapp/IUploadAndDownload";
    post.strBody = AnsiToUtf8(kOfflineProlog + document);
    if (async)
        return CServerFrame::Post(session, post, true, key, nullptr, reply);
    // A failed exchange's text is no XML: the readers answer it with -50.
    const tagSyncClientHTTPServerParam request(session.m_strOseUrl + post.strPath,
                                               CServerFrame::Header(session, post), post.strBody, "POST", "");
    reply = Utf8ToAnsi(CHttpX::SyncClientHTTPServer(request));
    return 0;
}

} // namespace

int CIUploadAndDownload::addOffLineTask(const ADDOFFLINEPARA& param, ADDOFFLINERET& ret, bool async)
{
    const CServerOperation op("CIUploadAndDownload::addOffLineTask", m_block);
    const std::string document = "<addOffLineTask>" + XmlTextElement("MSISDN", param.MSISDN) +
                                 XmlTextElement("url", param.url) + "</addOffLineTask>";
    std::string reply;
    const int started =
        PostOffline(op.session, document, async, reinterpret_cast<void*>(ret.lpFunction), reply);
    return async ? started : ResponseCode(reply);
}

int CIUploadAndDownload::getOffLine(const GETOFFLINEPARA& param, GETOFFLINERET& ret, bool async)
{
    const CServerOperation op("CIUploadAndDownload::getOffLine", m_block);
    const std::string document = "<getOffLine>" + XmlTextElement("MSISDN", param.MSISDN) +
                                 XmlTextElement("status", std::to_string(param.status)) +
                                 XmlTextElement("startNumber", std::to_string(param.startNumber)) +
                                 XmlTextElement("endNumber", std::to_string(param.endNumber)) +
                                 "</getOffLine>";
    std::string reply;
    const int started =
        PostOffline(op.session, document, async, reinterpret_cast<void*>(ret.lpFunction), reply);
    return async ? started : ParseGetOfflineResponse(reply, ret.offLine);
}

int CIUploadAndDownload::updateOffLineTask(const UPDATEOFFLINEPARA& param, UPDATEOFFLINERET& ret, bool async)
{
    const CServerOperation op("CIUploadAndDownload::updateOffLineTask", m_block);
    std::string document = "<updateOffLineTask>" + XmlTextElement("MSISDN", param.MSISDN) +
                           "<array length=\"" + std::to_string(param.offline.size()) + "\">";
    for (const OFFLINE& task : param.offline)
        document += "<offline>" + XmlTextElement("contentID", task.contentID) +
                    XmlTextElement("dlUrl", task.dlUrl) + XmlTextElement("decodeUrl", task.decodeUrl) +
                    XmlTextElement("urlHash", task.urlHash) + XmlTextElement("priority", task.priority) +
                    "</offline>";
    document +=
        "</array>" + XmlTextElement("state", std::to_string(param.state)) + "</updateOffLineTask>\r\n";
    std::string reply;
    const int started =
        PostOffline(op.session, document, async, reinterpret_cast<void*>(ret.lpFunction), reply);
    return async ? started : ResponseCode(reply);
}

int CIUploadAndDownload::ParseGetOfflineResponse(const std::string& reply, std::vector<OFFLINE>& list)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::ParseGetOfflineResponse");
    const int code = ResponseCode(reply);
    if (reply.empty() || code != 0)
        return code;
    CMarkup xml;
    xml.SetDoc(reply);
    xml.FindElem();
    if (!xml.FindChildElem("array"))
        return 0;
    const int expected = CServerFrame::Atoi(xml.GetChildAttrib("length"));
    xml.IntoElem();
    int read = 0;
    while (xml.FindChildElem("offLine")) {
        xml.IntoElem();
        OFFLINE task;
        task.contentID = ChildText(xml, "contentID");
        task.createTime = ChildText(xml, "createTime");
        task.ctnName = ChildText(xml, "ctnName");
        task.decodeUrl = ChildText(xml, "decodeUrl");
        task.endTime = ChildText(xml, "endTime");
        task.priority = ChildText(xml, "priority");
        task.revSize = ChildText(xml, "revSize");
        task.startTime = ChildText(xml, "startTime");
        task.state = ChildText(xml, "state");
        task.totalSize = ChildText(xml, "totalSize");
        task.urlHash = ChildText(xml, "urlHash");
        xml.OutOfElem();
        list.push_back(std::move(task));
        ++read;
    }
    // 1, not 0, says the list is complete (callers rely on it); 0 that entries are missing.
    return read == expected ? 1 : 0;
}
