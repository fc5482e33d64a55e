// CIOutLink: the visitor's side of a share link: one folder level of the link, the download address of
// chosen items, and saving chosen items into a folder of one's own disk.
//
// A getOutLinkInfoRes is read in the order caLst, coLst, nikeName (each search goes on behind the list
// found last, so a coLst before caLst, or a nikeName before the lists, is not seen); pCaID, nodNum and
// the link's other fields are searched among all children, as are the fields of every entry.
#include "inc/server/src/IOutLink.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "platform/markup/Markup.h"

namespace {

// Lets a visitor list one folder level of a share link, ask for a download address and save items
// to a disk. The operations build a request below the session's document and leave posting and the
// choice between blocking and asynchronous to Request, which they share with the owner's side
// along with m_block. Their readers check the result code through ReadHead, then require the
// envelope element named after the operation, and only then fill the record. Folder and file
// entries are read by two local helpers that the list walk calls once per entry.
constexpr int kNotInit = -2;

// Works on the caller's own xml, not on a copy as parseOUTLINK does. It only looks up children and
// never enters one; a step into a child added here would have to be undone before returning, or
// the list walk would go on from the wrong place.
void ReadFolder(CMarkup& xml, tagOutLinkCaInfo& folder)
{
    folder.caID = ChildText(xml, "caID");
    folder.caName = ChildText(xml, "caName");
    folder.ctTime = ChildText(xml, "ctTime");
    folder.udTime = ChildText(xml, "udTime");
    folder.dlTimes = CServerFrame::Atoi(ChildText(xml, "dlTimes"));
}

void ReadFile(CMarkup& xml, tagOutLinkCoInfo& file)
{
    file.coID = ChildText(xml, "coID");
    file.coName = ChildText(xml, "coName");
    file.coType = CServerFrame::Atoi(ChildText(xml, "coType"));
    file.coSuffix = ChildText(xml, "coSuffix");
    // Size is the one number here read as 64 bits: a file of 5368709120 bytes would not fit into a
    // 32-bit int.
    file.coSize = CServerFrame::Atoi64(ChildText(xml, "coSize"));
    file.udTime = ChildText(xml, "udTime");
    file.thumbnailURL = ChildText(xml, "thumbnailURL");
    file.bthumbnailURL = ChildText(xml, "bthumbnailURL");
    file.presentURL = ChildText(xml, "presentURL");
    file.presentLURL = ChildText(xml, "presentLURL");
    file.presentHURL = ChildText(xml, "presentHURL");
    file.safestate = CServerFrame::Atoi(ChildText(xml, "safestate"));
    file.auditResult = CServerFrame::Atoi(ChildText(xml, "auditResult"));
    file.transferstate = CServerFrame::Atoi(ChildText(xml, "transferstate"));
    file.dlTimes = CServerFrame::Atoi(ChildText(xml, "dlTimes"));
}

} // namespace

int CIOutLink::getOutLinkInfo(const tagGetOutLinkInfoReq& req, tagGetOutLinkInfoRes& ret,
                              GetOutLinkInfoCallback callback)
{
    CServerOperation op("CIOutLink::getOutLinkInfo", m_block, "getOutLinkInfo");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("getOutLinkInfoReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("linkID", req.linkID);
    op.xml.AddChildElem("passwd", req.passwd);
    op.xml.AddChildElem("pCaID", req.pCaID);
    op.xml.AddChildElem("caSrt", std::to_string(req.caSrt));
    op.xml.AddChildElem("coSrt", std::to_string(req.coSrt));
    op.xml.AddChildElem("srtDr", std::to_string(req.srtDr));
    op.xml.AddChildElem("bNum", std::to_string(req.bNum));
    op.xml.AddChildElem("eNum", std::to_string(req.eNum));
    // The device id is empty because this request record is not asked for one; the null user value
    // means a completion gets nothing but the callback as key.
    return Request(op, std::string(), ret, callback, nullptr, &ParseGetOutLinkInfo);
}

int CIOutLink::dlFromOutLink(const tagDlFromOutLinkReq& req, tagDlFromOutLinkRes& ret,
                             DlFromOutLinkCallback callback)
{
    CServerOperation op("CIOutLink::dlFromOutLink", m_block, "dlFromOutLink");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("dlFromOutLinkReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("linkID", req.linkID);
    // Files and folders travel in separate lists, so a mixed selection has to be split by the
    // caller; neither list is checked for being empty.
    CServerFrame::AddList(op.xml, "coIDLst", "item", req.coIDLst);
    CServerFrame::AddList(op.xml, "caIDLst", "item", req.caIDLst);
    return Request(op, std::string(), ret, callback, nullptr, &ParseDlFromOutLink);
}

int CIOutLink::dl2DFromOutLink(const tagDl2DFromOutLinkReq& req, tagDl2DFromOutLinkRes& ret,
                               Dl2DFromOutLinkCallback callback)
{
    CServerOperation op("CIOutLink::dl2DFromOutLink", m_block, "dl2DFromOutLink");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("dl2DFromOutLinkReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", req.account);
    op.xml.AddChildElem("linkID", req.linkID);
    op.xml.AddChildElem("pCaID", req.pCaID);
    CServerFrame::AddList(op.xml, "coIDLst", "item", req.coIDLst);
    CServerFrame::AddList(op.xml, "caIDLst", "item", req.caIDLst);
    // As in the other operations, ret is filled only in the blocking form; with a callback the
    // reader runs later on a record supplied by its caller.
    return Request(op, std::string(), ret, callback, nullptr, &ParseDl2DFromOutLink);
}

int CIOutLink::ParseGetOutLinkInfo(std::string reply, tagGetOutLinkInfoRes& ret)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseGetOutLinkInfo");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIOutLink::ParseGetOutLinkInfo");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("getOutLinkInfoRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    ret.pCaID = ChildText(xml, "pCaID");
    ret.nodNum = CServerFrame::Atoi(ChildText(xml, "nodNum"));
    // The lookups of pCaID and nodNum have moved the child position. With the children caLst,
    // pCaID, nodNum, a search from there would run past the end and report no folders.
    xml.ResetChildPos();
    if (xml.FindChildElem("caLst"))
        ReadListEntries(xml, "outLinkCaInfo", ret.caLst, &ReadFolder);
    // Not tied to the folder search: a level without caLst still gets its files, and one without
    // either list is a success with nothing added.
    if (xml.FindChildElem("coLst"))
        ReadListEntries(xml, "outLinkCoInfo", ret.coLst, &ReadFile);
    // Has to stay ahead of the ChildText calls below, which move the child position this search
    // starts from. A missing nikeName clears the field, so no old name survives in a reused
    // record.
    ret.nikeName = xml.FindChildElem("nikeName") ? xml.GetChildData() : std::string();
    ret.isCreator = ChildText(xml, "isCreator");
    ret.lkName = ChildText(xml, "lkName");
    ret.ctTime = ChildText(xml, "ctTime");
    ret.dlTimes = CServerFrame::Atoi(ChildText(xml, "dlTimes"));
    ret.desc = ChildText(xml, "desc");
    return 0;
}

int CIOutLink::ParseDlFromOutLink(std::string reply, tagDlFromOutLinkRes& ret)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseDlFromOutLink");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIOutLink::ParseDlFromOutLink");
    if (result != 0)
        return result;
    // Checked after the result code, so a refusal by the server reaches the caller as its own code
    // and not as a parse error.
    if (!xml.FindChildElem("dlFromOutLinkRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    ret.redrUrl = ChildText(xml, "redrUrl");
    return 0;
}

int CIOutLink::ParseDl2DFromOutLink(std::string reply, tagDl2DFromOutLinkRes& ret)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseDl2DFromOutLink");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIOutLink::ParseDl2DFromOutLink");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("dl2DFromOutLinkRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    // This is an element inside the envelope, separate from the result code of the root. The
    // function returns 0 without looking at its text, so a caller who needs it must read
    // ret.result as well.
    ret.result = ChildText(xml, "result");
    ret.fNum = CServerFrame::Atoi(ChildText(xml, "fNum"));
    ret.tolSize = CServerFrame::Atoi64(ChildText(xml, "tolSize"));
    return 0;
}
