// CIOutLink: the session and the owner's side of share links (create, delete, change, list) with their
// readers and the link record's reader.
//
// Every field of a link record and of a created link is searched among all children of its element,
// and the readers find their envelope elements wherever they stand among their siblings; list entries
// are taken in document order.
#include "inc/server/src/IOutLink.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerInits.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

// Builds, posts and reads the XML exchanges with which an owner creates, deletes, changes and
// lists share links. An operation takes its session from m_block, gives up with kNotInit when
// CheckInit fails, fills its document and passes it to Post. In the blocking form the matching
// reader then runs on the reply at once; in the asynchronous form it is called later, from
// outside. m_block is the state all operations share, so InitIOutLink has to run before them. The
// readers begin with ReadHead, which settles the result code before any field is stored.
tagServerBlock CIOutLink::m_block;

// The session id handed on is empty, so a block built through this registration has no session
// line.
REGISTER_SERVER_INIT(SERVER_INIT_IOUTLINK, "CIOutLink", [](const tagServerInitArgs& a) {
    CIOutLink::InitIOutLink(a.strUser, a.strAddress, a.strToken, a.strDeviceID, std::string());
});

namespace {

constexpr const char* kPath = "/devapp/IOutLink";
constexpr int kNotInit = -2;

// The block of this class: the reference block without its Accept line.
std::string ComposeHeader(const tagServerHeaderLines& lines)
{
    // The pieces are joined without separators, so each line taken from lines must bring its own
    // line end or be empty; otherwise two headers would run together.
    return "Content-Type: text/xml\r\n" + lines.strAuthorization + "pragma: no-cache\r\n" +
           lines.strSessionID + lines.strDeviceID + lines.strChannel + lines.strUserAgent;
}

// The outLink element the copy's main position stands on; the caller's position does not move.
void parseOUTLINK(CMarkup xml, tagOutLink& link)
{
    XLOG_FUNC_TRACE("parseOUTLINK");
    link.linkID = ChildText(xml, "linkID");
    link.encrypt = CServerFrame::Atoi(ChildText(xml, "encrypt"));
    link.url = ChildText(xml, "url");
    link.linkUrlMin = ChildText(xml, "linkUrlMin");
    link.lkName = ChildText(xml, "lkName");
    link.ctTime = ChildText(xml, "ctTime");
    link.lastUdTime = ChildText(xml, "lastUdTime");
    link.lastAudTime = ChildText(xml, "lastAudTime");
    link.fNum = CServerFrame::Atoi(ChildText(xml, "fNum"));
    // Needs the 64-bit conversion: a total such as 3221225472 is beyond the 2147483647 a 32-bit
    // int can hold.
    link.tolSize = CServerFrame::Atoi64(ChildText(xml, "tolSize"));
    link.audRes = ChildText(xml, "audRes");
    link.audDesc = ChildText(xml, "audDesc");
    link.linkType = CServerFrame::Atoi(ChildText(xml, "linkType"));
    link.objType = CServerFrame::Atoi(ChildText(xml, "objType"));
    link.coType = CServerFrame::Atoi(ChildText(xml, "coType"));
    link.desc = ChildText(xml, "desc");
    link.pubType = CServerFrame::Atoi(ChildText(xml, "pubType"));
    link.dlTimes = CServerFrame::Atoi(ChildText(xml, "dlTimes"));
    link.smallThumbnail = ChildText(xml, "smallThumbnail");
}

} // namespace

tagServerBlock CIOutLink::Session()
{
    return CServerBlock::Load(m_block);
}

void CIOutLink::InitIOutLink(const std::string& user, const std::string& oseUrl, const std::string& token,
                             const std::string& deviceId, const std::string& sessionId)
{
    XLOG_FUNC_TRACE("CIOutLink::InitIOutLink");
    // The five values are plain strings matched by position, so a swapped pair would still compile
    // and put, for example, the token where the address belongs.
    CServerFrame::Init("CIOutLink::InitIOutLink", m_block, {user, oseUrl, token, deviceId, sessionId},
                       ComposeHeader);
}

// The one way out for the operations of this class. The body is made from op.xml here, so the
// document must be complete before the call; key and user are only passed through.
int CIOutLink::Post(const CServerOperation& op, const std::string& deviceId, bool async, void* key,
                    void* user, std::string& reply)
{
    tagServerPost post;
    post.strPath = kPath;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kProlog, op.xml);
    post.strDeviceID = deviceId;
    return CServerFrame::Post(op.session, post, async, key, user, reply);
}

int CIOutLink::ReadHead(const std::string& reply, CMarkup& xml, const char* function, bool log)
{
    // Converting before parsing means that every text the readers take from xml is already in the
    // ANSI code page; a reader must not convert a field again.
    const std::string converted = Utf8ToAnsi(reply);
    // Replies carry extraction codes: never at INFO, and the log masks them at TRACE.
    if (log)
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, function, "%s", converted.c_str());
    return CServerFrame::ReadResult(converted, xml, function);
}

int CIOutLink::getOutLink(const tagGetOutLinkParam& req, tagGetOutLinkRet& ret, GetOutLinkCallback callback,
                          void* user)
{
    CServerOperation op("CIOutLink::getOutLink", m_block, "getOutLink");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("getOutLinkReq");
    // Makes the request element the parent of everything added below; without this step the fields
    // would become its siblings.
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("linkType", std::to_string(req.linkType));
    op.xml.AddChildElem("encrypt", std::to_string(req.encrypt));
    CServerFrame::AddList(op.xml, "coIDLst", "item", req.coIDLst);
    CServerFrame::AddList(op.xml, "caIDLst", "item", req.caIDLst);
    op.xml.AddChildElem("pubType", std::to_string(req.pubType));
    op.xml.AddChildElem("desc", req.desc);
    CServerFrame::AddList(op.xml, "viewerLst", "item", req.viewerLst);
    op.xml.AddChildElem("dedicatedName", req.dedicatedName);
    // The reader's record type must match ret, since the template deduces Ret from both; a reader
    // for another record does not compile.
    return Request(op, req.deviceID, ret, callback, user, &ParseGetOutLink);
}

int CIOutLink::delOutLink(const tagDelOutLinkParam& req, tagDelOutLinkRet& ret, DelOutLinkCallback callback)
{
    CServerOperation op("CIOutLink::delOutLink", m_block, "delOutLink");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("delOutLinkReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    CServerFrame::AddList(op.xml, "linkIDs", "item", req.linkIDs);
    // Spelled out instead of calling Request, because ParseDelOutLink takes its reply by const
    // reference and so does not fit the reader type Request expects.
    std::string reply;
    const int posted =
        Post(op, req.deviceID, callback != nullptr, reinterpret_cast<void*>(callback), nullptr, reply);
    // An asynchronous call ends here with the outcome of the start, as reply holds nothing to read
    // yet; a blocking call ends here only when the post failed.
    if (callback != nullptr || posted != 0)
        return posted;
    return ParseDelOutLink(reply, ret);
}

// Sends all five fields whatever their value: a desc or linkName the caller left empty still goes
// out as an empty element, so the caller should fill in everything that matters.
int CIOutLink::modOutLink(const tagModOutLinkReq& req, tagModOutLinkRes& ret, ModOutLinkCallback callback)
{
    CServerOperation op("CIOutLink::modOutLink", m_block, "modOutLink");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("modOutLinkReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("linkID", req.linkID);
    op.xml.AddChildElem("passwdOpr", std::to_string(req.passwdOpr));
    op.xml.AddChildElem("desc", req.desc);
    op.xml.AddChildElem("linkName", req.linkName);
    return Request(op, req.deviceID, ret, callback, nullptr, &ParseModOutLink);
}

int CIOutLink::getOutLinkLst(const tagGetOutLinkLstReq& req, tagGetOutLinkLstRes& ret,
                             GetOutLinkLstCallback callback)
{
    CServerOperation op("CIOutLink::getOutLinkLst", m_block, "getOutLinkLst");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("getOutLinkLstReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("linkType", std::to_string(req.linkType));
    op.xml.AddChildElem("srt", std::to_string(req.srt));
    op.xml.AddChildElem("srtDr", std::to_string(req.srtDr));
    op.xml.AddChildElem("bNum", std::to_string(req.bNum));
    op.xml.AddChildElem("eNum", std::to_string(req.eNum));
    op.xml.AddChildElem("bTime", req.bTime);
    op.xml.AddChildElem("eTime", req.eTime);
    // Reusing ret for several pages adds up the links but not the count: two replies with 20 links
    // each leave 40 entries in outLinks and the count of the second reply.
    return Request(op, std::string(), ret, callback, nullptr, &ParseGetOutLinkLst);
}

int CIOutLink::ParseGetOutLink(std::string reply, tagGetOutLinkRet& ret)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseGetOutLink");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIOutLink::ParseGetOutLink");
    if (result != 0)
        return result;
    // A result code of 0 without this envelope counts as a malformed reply, whereas a missing
    // getOutLinkResSet below is a success that adds no links.
    if (!xml.FindChildElem("getOutLinkRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    if (!xml.FindChildElem("getOutLinkResSet"))
        return 0;
    xml.IntoElem();
    // Each search goes on behind the child found last, so two getOutLinkResOne elements give two
    // rounds and the third search ends the loop; an empty set gives none.
    while (xml.FindChildElem("getOutLinkResOne")) {
        xml.IntoElem();
        tagGetOutLinkResOne one;
        one.objID = ChildText(xml, "objID");
        one.linkID = ChildText(xml, "linkID");
        one.linkUrl = ChildText(xml, "linkUrl");
        one.linkUrlMin = ChildText(xml, "linkUrlMin");
        one.passwd = ChildText(xml, "passwd");
        // Steps back to the set with this entry as the current child. Without it the next search
        // would look inside the entry and the loop would stop after one link.
        xml.OutOfElem();
        ret.getOutLinkResSet.push_back(std::move(one));
    }
    return 0;
}

int CIOutLink::ParseDelOutLink(const std::string& reply, tagDelOutLinkRet&)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseDelOutLink");
    CMarkup xml;
    // The result code is the whole answer, so the record stays untouched and the reply is not
    // logged.
    return ReadHead(reply, xml, "CIOutLink::ParseDelOutLink", false);
}

int CIOutLink::ParseModOutLink(std::string reply, tagModOutLinkRes& ret)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseModOutLink");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIOutLink::ParseModOutLink");
    if (result != 0)
        return result;
    // Read directly below the root, with no envelope element to enter first, so this reader has no
    // parse error of its own beyond those of ReadHead.
    ret.String = ChildText(xml, "String");
    return 0;
}

int CIOutLink::ParseGetOutLinkLst(std::string reply, tagGetOutLinkLstRes& ret)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseGetOutLinkLst");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIOutLink::ParseGetOutLinkLst");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("getOutLinkLstRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    ret.count = ChildText(xml, "count");
    // Looking up count has moved the child position; without the reset an outLinks element
    // standing before count would be missed.
    xml.ResetChildPos();
    if (!xml.FindChildElem("outLinks"))
        return 0;
    xml.IntoElem();
    // xml must already stand inside outLinks here. parseOUTLINK receives a copy of it for each
    // link, so its field searches cannot disturb the walk over the list.
    ReadEntries(xml, "outLink", ret.outLinks, &parseOUTLINK);
    return 0;
}
