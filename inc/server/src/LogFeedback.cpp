// CIUploadAndDownload: the log upload's announcement (UploadLogFileRequest) and the user's feedback
// (FeedBack), form posts to the feedback server whose address the caller gives. Every value is
// URL-encoded, so a feedback text holding "&token=..." stays text and never becomes a field.
#include "inc/server/src/IUploadAndDownload.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

namespace {

// Builds URL-encoded forms, posts them and reads a small XML answer whose root holds a code. Both
// operations only block: with async set they return -1 before anything is built or sent. Field
// makes the name=value pairs, PostForm sends them and turns the reply into the system code page,
// and the matching Parse function maps it to the return value. Code "0" means success, and other
// codes come back as numbers.
constexpr const char* kFormHeader = "Content-Type: application/x-www-form-urlencoded\r\n";

std::string Field(const char* name, const std::string& value, bool first = false)
{
    // The first field of a form must pass first = true: Field("product", "x", true) gives
    // "product=x", while Field("os", "y") gives "&os=y". Only the value is encoded, so name has to
    // be a plain literal.
    return (first ? "" : "&") + std::string(name) + "=" + UrlEncode(value);
}

std::string PostForm(const std::string& url, const std::string& form)
{
    const tagSyncClientHTTPServerParam request(url, kFormHeader, AnsiToUtf8(form), "POST", "");
    // No transport result is taken here, so the parsers judge by the reply text alone; an empty
    // reply has no root and becomes -1.
    return Utf8ToAnsi(CHttpX::SyncClientHTTPServer(request));
}

} // namespace

int CIUploadAndDownload::UploadLogFileRequest(const tagUploadLogRequestParam& param,
                                              tagUploadLogRequestRet& ret, bool async)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::UploadLogFileRequest");
    if (async)
        return -1;
    const std::string form = Field("product", param.product, true) + Field("tokenType", param.tokenType) +
                             Field("token", param.token) + Field("fileName", param.fileName) +
                             Field("fileSize", param.fileSize) + Field("uploadType", param.uploadType);
    return ParseUploadLogFileRequest(
        PostForm(param.serverUrl + "/marketPlat/outerFeedbackFileUpload.action", form), ret);
}

int CIUploadAndDownload::ParseUploadLogFileRequest(const std::string& reply, tagUploadLogRequestRet& ret)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::ParseUploadLogFileRequest");
    CMarkup xml;
    xml.SetDoc(reply);
    if (!xml.FindElem("root") || !xml.FindChildElem("code"))
        return -1;
    const std::string code = xml.GetChildData();
    // Any other code ends here with ret untouched; only "0" goes on to the result element.
    if (code != "0")
        return StrToInt(code, false);
    // Each element is searched behind the one before it.
    if (!xml.FindChildElem("result"))
        return -1;
    // Makes result the current element, so the searches below look at its children. All three are
    // optional: a missing one keeps what ret held, and the function still returns 0.
    xml.IntoElem();
    if (xml.FindChildElem("url"))
        ret.url = xml.GetChildData();
    if (xml.FindChildElem("fileId"))
        ret.fileId = xml.GetChildData();
    if (xml.FindChildElem("taskId"))
        ret.taskId = xml.GetChildData();
    return 0;
}

int CIUploadAndDownload::FeedBack(const tagFeedbackParam& param, bool async)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::FeedBack");
    if (async)
        return -1;
    std::string form = Field("product", param.product, true) + Field("clientType", param.clientType) +
                       Field("clientVersion", param.clientVersion);
    // Device and browser are left out of the form when empty; the other fields are sent even with
    // an empty value.
    if (!param.device.empty())
        form += Field("device", param.device);
    form += Field("os", param.os);
    if (!param.browser.empty())
        form += Field("browser", param.browser);
    form += Field("title", param.title) + Field("content", param.content) + Field("fileId", param.fileId) +
            Field("tokenType", param.tokenType) + Field("token", param.token) +
            Field("contentType", param.contentType);
    return ParseFeedBack(PostForm(param.serverUrl + "/marketPlat/feedback.action", form));
}

int CIUploadAndDownload::ParseFeedBack(const std::string& reply)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::ParseFeedBack");
    CMarkup xml;
    xml.SetDoc(reply);
    if (!xml.FindElem("root") || !xml.FindChildElem("code"))
        return -1;
    const std::string code = xml.GetChildData();
    return code == "0" ? 0 : StrToInt(code, false);
}
