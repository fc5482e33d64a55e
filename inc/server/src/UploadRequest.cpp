// CIUploadAndDownload: the first upload step (pcUploadFileRequest) with its reader and completion, and
// the header block of the upload transfer that follows it.
#include "inc/server/src/IUploadAndDownload.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

namespace {

// Returned before a body is built or anything is sent. A refused header block gives -1 too and a
// reply may carry that code, so the number alone does not tell the cause.
constexpr int kNotInit = -1;

#define UPLOAD_LOG(level, function, ...)                                                                     \
    CLog::Instance()->Log(level, __FILE__, __LINE__, function, __VA_ARGS__)

// For optional fields: an empty value yields no element at all, while a direct AddChildElem would
// still write an empty one.
void AddIfNotEmpty(CMarkup& xml, const char* name, const std::string& value)
{
    if (!value.empty())
        xml.AddChildElem(name, value);
}

// One uploadContentInfo under the list element, which is the main position.
void AddContentInfo(CMarkup& xml, const tagUploadContentInfo& info)
{
    xml.AddChildElem("uploadContentInfo");
    // From here the children land inside the new entry. OutOfElem below must match it, or the next
    // file's entry would be nested in this one.
    xml.IntoElem();
    xml.AddChildElem("contentName", info.contentName);
    xml.AddChildElem("contentSize", info.contentSize);
    xml.AddChildElem("contentDesc", info.contentDesc);
    xml.AddChildElem("contentTAGList", info.contentTAGList);
    xml.AddChildElem("comlexFlag", info.comlexFlag);
    xml.AddChildElem("comlexCID", info.comlexCID);
    CServerFrame::AddList(xml, "resCID", "item", info.resCID);
    // The fields above go out even when empty; these four are left out instead. info.contentID is
    // not written here at all.
    AddIfNotEmpty(xml, "digest", info.digest);
    AddIfNotEmpty(xml, "updateContentID", info.updateContentID);
    AddIfNotEmpty(xml, "fileEtag", info.fileEtag);
    AddIfNotEmpty(xml, "fileVersion", info.fileVersion);
    xml.OutOfElem();
}

// A header value must stay on its line; a file name may not hold any control character at all.
bool SafeHeaderValue(const std::string& value, bool strict)
{
    for (const char c : value) {
        // Compared as unsigned: where char is signed, a UTF-8 byte such as 0xE4 would be -28,
        // count as below 0x20, and a name with non-ASCII letters would be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n' || (strict && (byte < 0x20 || byte == 0x7F)))
            return false;
    }
    return true;
}

} // namespace

// Both forms share the body built first. The async form reads only ret.lpFunction and returns what
// the posting returned; the blocking form fills ret from the reply and returns the transport's
// status or the reader's code.
int CIUploadAndDownload::PcUploadFileRequest(const tagPcUploadFileRequestParam& param,
                                             tagPcUploadFileRequestRet& ret, bool async)
{
    CServerOperation op("CIUploadAndDownload::PcUploadFileRequest", m_block, "pcUploadFileRequest");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    op.xml.AddChildElem("fileCount", param.fileCount);
    op.xml.AddChildElem("totalSize", param.totalSize);
    op.xml.AddChildElem("uploadContentList");
    // Set before IntoElem, while the list is still the child position. The number is counted from
    // the vector; param.fileCount is the caller's own text and is not compared with it.
    op.xml.SetChildAttrib("length", static_cast<long long>(param.uploadContentList.size()));
    op.xml.IntoElem();
    for (const tagUploadContentInfo& info : param.uploadContentList) {
        UPLOAD_LOG(CLOG_TRACE, op.function, "上传文件第一阶段:%s", info.contentName.c_str());
        AddContentInfo(op.xml, info);
    }
    // Back to the level of ownerMSISDN, so that the catalog fields become siblings of the list and
    // not entries in it.
    op.xml.OutOfElem();
    op.xml.AddChildElem("newCatalogName", param.newCatalogName);
    op.xml.AddChildElem("parentCatalogID", param.parentCatalogID);
    op.xml.AddChildElem("operation", std::to_string(param.operation));
    AddIfNotEmpty(op.xml, "path", param.path);

    const tagServerPost post = XmlPost(op.xml, param.ignoreEvent);
    // The function pointer travels as a plain void*, and PcUploadFileRequestCallBack casts such a
    // pointer back. No reply can be read here, so the text Post asks for is dropped.
    if (async) {
        std::string unused;
        return CServerFrame::Post(op.session, post, true, reinterpret_cast<void*>(ret.lpFunction), nullptr,
                                  unused);
    }
    // The blocking form goes out as a GET that carries the XML body.
    const tagSyncClientHTTPServerParam request(op.session.m_strOseUrl + post.strPath,
                                               CServerFrame::Header(op.session, post), post.strBody, "GET",
                                               "");
    // Starts as a failure, so success has to be reported by the transport. A status other than 0
    // is returned without parsing, and ret keeps what it held.
    int status = -1;
    const std::string reply = CHttpX::SyncClientHTTPServer(request, status);
    if (status != 0)
        return status;
    // The parser's result is the answer, a server code of -1 included: it is never read as success.
    return ParsePcUploadFileRequest(Utf8ToAnsi(reply), ret);
}

// Expects a reply already converted from UTF-8, as both callers here do. Entries are appended to
// ret.newContentIDList, which is not cleared first.
int CIUploadAndDownload::ParsePcUploadFileRequest(const std::string& reply, tagPcUploadFileRequestRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::ParsePcUploadFileRequest");
    CMarkup xml;
    const int code = ReadResult(reply, xml, "CIUploadAndDownload::ParsePcUploadFileRequest");
    if (code != 0)
        return code;
    // A good result code without this element is still success; ret is then left as it came in.
    if (!xml.FindChildElem("uploadResult"))
        return 0;
    xml.IntoElem();
    ret.uploadTaskID = ChildText(xml, "uploadTaskID");
    ret.redirectionUrl = ChildText(xml, "redirectionUrl");
    // ChildText leaves the child position on the element it found, and FindChildElem searches only
    // behind that position. The reset finds the list wherever the server puts it among the
    // children.
    xml.ResetChildPos();
    if (!xml.FindChildElem("newContentIDList"))
        return 0;
    xml.IntoElem();
    // Each OutOfElem makes the entry just read the child position again, so the next search goes
    // on behind it. A reset in this loop would find the first entry again and again.
    while (xml.FindChildElem("newContent")) {
        xml.IntoElem();
        tagNewContent entry;
        entry.contentID = ChildText(xml, "contentID");
        entry.contentName = ChildText(xml, "contentName");
        // ChildText cannot serve for the next field: it gives "" both for a missing element and
        // for an empty one, and here the first means true and the second false.
        xml.ResetChildPos();
        // Absent, it stays true: only the server's word that it holds the content may leave a file
        // unsent; a reply that says nothing must not cost the file its upload.
        if (xml.FindChildElem("isNeedUpload"))
            entry.isNeedUpload = xml.GetChildData() == "1";
        entry.fileEtag = ChildText(xml, "fileEtag");
        entry.fileVersion = ChildText(xml, "fileVersion");
        entry.overridenFlag = ChildText(xml, "overridenFlag");
        xml.OutOfElem();
        ret.newContentIDList.push_back(std::move(entry));
    }
    return 0;
}

// The body arrives as UTF-8 and is converted before the reader sees it. ret is local to this call,
// so a callback that needs the entries later has to copy them.
void CIUploadAndDownload::PcUploadFileRequestCallBack(const std::string& body, int status, void* callback)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::PcUploadFileRequestCallBack");
    tagPcUploadFileRequestRet ret;
    const int result =
        CServerCallBack::CompletionResult(status, "CIUploadAndDownload::PcUploadFileRequestCallBack",
                                          [&] { return ParsePcUploadFileRequest(Utf8ToAnsi(body), ret); });
    if (callback)
        reinterpret_cast<PcUploadCallback>(callback)(result, ret);
}

// Checks everything first, then encodes the credential, then builds the block in a local text.
// ret.header is therefore either complete or, with -1, empty.
int CIUploadAndDownload::MakeUploadFileHttpHeader(const tagMakeUploadFileHttpHeaderParam& param,
                                                  tagMakeUploadFileHttpHeaderRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::MakeUploadFileHttpHeader");
    const char* const fn = "CIUploadAndDownload::MakeUploadFileHttpHeader";
    ret.header.clear();
    // Converted before the check, so the bytes tested are the very bytes written into the block.
    const std::string name = AnsiToUtf8(param.name);
    bool safe = SafeHeaderValue(name, true);
    // Holds the caller's other values used below. A field newly added to the block belongs in this
    // list as well, or a line break in it would start a header line of its own.
    for (const std::string* value :
         {&param.account, &param.rangeType, &param.rangeStart, &param.rangeEnd, &param.contentSize,
          &param.uploadTaskID, &param.contentEncoding, &param.contentLength, &param.acceptEncoding})
        safe = safe && SafeHeaderValue(*value, false);
    if (!safe) {
        UPLOAD_LOG(CLOG_ERROR, fn, "refused: a value would break the header block (file name \"%s\")",
                   param.name.c_str());
        return -1;
    }
    // The Basic scheme joins account and token with a colon before encoding: "user" and "abc" give
    // "user:abc". Without a credential no block is returned.
    std::string credential;
    if (!CServerBlock::Base64Text(param.account + ":" + CAas::GetToken(), credential)) {
        UPLOAD_LOG(CLOG_ERROR, fn, "refused: the credential could not be encoded");
        return -1;
    }
    std::string header = "Content-Type: name=" + name + "\r\n";
    if (!param.acceptEncoding.empty())
        header += "Accept-Encoding: " + AnsiToUtf8(param.acceptEncoding) + "\r\n";
    header += "Authorization:Basic " + credential + "\r\n";
    if (!param.rangeType.empty())
        header += "rangeType: " + param.rangeType + "\r\n";
    // Both ends count: "0" and "1023" ask for 1024 bytes. The texts are not checked against
    // contentSize or contentLength, so the caller must keep them consistent.
    header += "Range: bytes=" + param.rangeStart + "-" + param.rangeEnd + "\r\n";
    header += "contentSize: " + param.contentSize + "\r\n";
    header += "UploadtaskID: " + param.uploadTaskID + "\r\n";
    if (!param.contentEncoding.empty())
        header += "Content-Encoding: " + param.contentEncoding + "\r\n";
    // The block ends with this line's break; no blank line is added to close the headers.
    header += "Content-Length: " + param.contentLength + "\r\n";
    ret.header = std::move(header);
    return 0;
}
