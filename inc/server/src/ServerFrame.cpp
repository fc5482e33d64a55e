// CServerFrame: init, body, send and reply-head steps shared by the cloud-disk and messaging classes.
#include "inc/server/src/ServerFrame.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>
#include <limits>

// Builds and sends the requests of the server classes and reads the head of their replies. Init
// turns the session values into header lines, lets the class compose them and stores the finished
// block. Post joins that block with one request's path and extra lines, then either blocks for the
// reply or starts an exchange that ends in CServerCallBack::AsyncServerCallback. ReadResult, Atoi
// and Atoi64 turn reply text into numbers. No state is kept here, so the block passed in must
// already have been filled by an init.
bool CServerFrame::HeaderLines(const tagServerSessionArgs& args, tagServerHeaderLines& lines)
{
    if (!CServerBlock::AuthorizationLine(args.strUser, args.strToken, lines.strAuthorization))
        return false;
    lines.strSessionID =
        args.strSessionID.empty() ? std::string() : "x-app-sessionid: " + args.strSessionID + "\r\n";
    lines.strDeviceID = "x-deviceID: " + args.strDeviceID + "\r\n";
    lines.strChannel = CAas::GetChannelSrcHeader();
    lines.strUserAgent = CAas::GetUserAgent();
    return true;
}

void CServerFrame::Init(const char* function, tagServerBlock& target, const tagServerSessionArgs& args,
                        ComposeHeader compose)
{
    CServerBlock::LogInit(function, args.strUser, args.strAddress, args.strToken);
    tagServerHeaderLines lines;
    if (!HeaderLines(args, lines)) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function,
                              "the credential could not be encoded; the previous session stays");
        return;
    }
    // Composed in a local block first, so target changes only in the one Store call, once every
    // field is ready.
    tagServerBlock block;
    block.m_strUser = args.strUser;
    block.m_strOseUrl = args.strAddress;
    block.m_strHttpHeader = compose(lines);
    CServerBlock::Store(target, std::move(block));
}

std::string CServerFrame::XmlBody(const char* prolog, const CMarkup& xml)
{
    // Post sends strBody unchanged, so the conversion has to happen here. CServerRequest::Post
    // converts its body itself and must not be given this text.
    return AnsiToUtf8(prolog + xml.GetDoc());
}

void CServerFrame::AddList(CMarkup& xml, const std::string& listName, const std::string& itemName,
                           const std::vector<std::string>& items)
{
    xml.AddChildElem(listName);
    xml.SetChildAttrib("length", static_cast<long long>(items.size()));
    // IntoElem makes the list the parent for the entries added below, and OutOfElem climbs back so
    // the caller's next child lands beside the list. An empty vector still yields the list
    // element, with length 0.
    xml.IntoElem();
    for (const std::string& item : items)
        xml.AddChildElem(itemName, item);
    xml.OutOfElem();
}

std::string CServerFrame::Header(const tagServerBlock& block, const tagServerPost& post)
{
    std::string header = block.m_strHttpHeader;
    if (post.bIgnoreEvent)
        header += kIgnoreEventLine;
    // Nothing is inserted between the parts, so each extra line must bring its own CR LF or it
    // would merge with the next.
    header += post.strExtraHeader;
    return header;
}

int CServerFrame::Post(const tagServerBlock& block, const tagServerPost& post, bool async, void* key,
                       void* user, std::string& reply)
{
    const std::string url = block.m_strOseUrl + post.strPath;
    if (async) {
        const tagAsyncClientHTTPServerParam param(url, Header(block, post), post.strBody, "POST",
                                                  &CServerCallBack::AsyncServerCallback, key, user,
                                                  post.strDeviceID);
        return CHttpX::AsyncClientHTTPServer(param);
    }
    const tagSyncClientHTTPServerParam param(url, Header(block, post), post.strBody, "POST",
                                             post.strDeviceID);
    // Starts as a failure, so a status the transport does not set is not taken for success.
    int status = -1;
    std::string body = CHttpX::SyncClientHTTPServer(param, status);
    // On failure the caller's reply keeps its former content; only the status tells the two cases
    // apart.
    if (status == 0)
        reply = std::move(body);
    return status;
}

int CServerFrame::ReadResult(const std::string& reply, CMarkup& xml, const char* function)
{
    const int result = CServerRequest::ReadResult(reply, xml, nullptr);
    // The same error code also stands for a result root with a missing or non-numeric resultCode.
    // The tag name separates the cases, so only a reply without that root is logged.
    if (result == SERVER_PARSE_ERROR && xml.GetTagName() != "result")
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, function, "Parse Error!");
    return result;
}

int CServerFrame::Atoi(const std::string& text)
{
    // Parsed in 64 bits so that the clamp sees the real size: "3000000000" arrives whole and
    // becomes 2147483647.
    const int64_t value = Atoi64(text);
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int64_t CServerFrame::Atoi64(const std::string& text)
{
    size_t at = 0;
    // The cast matters because isspace and isdigit are undefined for negative char values, which
    // bytes above 127 can be.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    // One sign at most is consumed, so "+-5" stops at the minus and gives 0.
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const int digit = text[at] - '0';
        // Tests before multiplying, since signed overflow is undefined. With value
        // 922337203685477580, digit 7 passes and gives exactly the maximum, while digit 8 lowers
        // the limit to 922337203685477579 and saturates.
        if (value > (kMax - digit) / 10)
            return negative ? std::numeric_limits<int64_t>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::string CServerFrame::LocalStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the local struct, so threads do not share a result buffer as they would
    // with localtime.
    if (localtime_r(&now, &local) == nullptr)
        return std::string();
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets: 5 March 2024, 07:08:09 has
    // 124 and 2 and gives 20240305070809.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}
