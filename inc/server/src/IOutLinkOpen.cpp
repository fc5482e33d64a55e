// CIOutLink: the visitor's side of a share link: one folder level of the link, the download address of
// chosen items, and saving chosen items into a folder of one's own disk.
//
// A getOutLinkInfoRes is read in the order caLst, coLst, nikeName (each search goes on behind the list
// found last, so a coLst before caLst, or a nikeName before the lists, is not seen); pCaID, nodNum and
// the link's other fields are searched among all children, as are the fields of every entry.
#include "inc/server/src/IOutLink.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/OutLinkFields.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerRequest.h"
#include "platform/markup/Markup.h"

namespace {

using outlinkfields::Int;
using outlinkfields::Int64;
using outlinkfields::Text;

void ReadFolder(CMarkup& xml, tagOutLinkCaInfo& folder)
{
    folder.caID = Text(xml, "caID");
    folder.caName = Text(xml, "caName");
    folder.ctTime = Text(xml, "ctTime");
    folder.udTime = Text(xml, "udTime");
    folder.dlTimes = Int(Text(xml, "dlTimes"));
}

void ReadFile(CMarkup& xml, tagOutLinkCoInfo& file)
{
    file.coID = Text(xml, "coID");
    file.coName = Text(xml, "coName");
    file.coType = Int(Text(xml, "coType"));
    file.coSuffix = Text(xml, "coSuffix");
    file.coSize = Int64(Text(xml, "coSize"));
    file.udTime = Text(xml, "udTime");
    file.thumbnailURL = Text(xml, "thumbnailURL");
    file.bthumbnailURL = Text(xml, "bthumbnailURL");
    file.presentURL = Text(xml, "presentURL");
    file.presentLURL = Text(xml, "presentLURL");
    file.presentHURL = Text(xml, "presentHURL");
    file.safestate = Int(Text(xml, "safestate"));
    file.auditResult = Int(Text(xml, "auditResult"));
    file.transferstate = Int(Text(xml, "transferstate"));
    file.dlTimes = Int(Text(xml, "dlTimes"));
}

// The entries of the list the child position stands on, in document order.
template <class Entry>
void ReadEntries(CMarkup& xml, const char* name, std::vector<Entry>& list, void (*read)(CMarkup&, Entry&))
{
    xml.IntoElem();
    while (xml.FindChildElem(name)) {
        xml.IntoElem();
        Entry entry;
        read(xml, entry);
        xml.OutOfElem();
        list.push_back(std::move(entry));
    }
    xml.OutOfElem();
}

} // namespace

int CIOutLink::getOutLinkInfo(const tagGetOutLinkInfoReq& req, tagGetOutLinkInfoRes& ret,
                              GetOutLinkInfoCallback callback)
{
    XLOG_FUNC_TRACE("CIOutLink::getOutLinkInfo");
    CMarkup xml;
    xml.AddElem("getOutLinkInfo");
    xml.AddChildElem("getOutLinkInfoReq");
    xml.IntoElem();
    xml.AddChildElem("account", req.account);
    xml.AddChildElem("linkID", req.linkID);
    xml.AddChildElem("passwd", req.passwd);
    xml.AddChildElem("pCaID", req.pCaID);
    xml.AddChildElem("caSrt", std::to_string(req.caSrt));
    xml.AddChildElem("coSrt", std::to_string(req.coSrt));
    xml.AddChildElem("srtDr", std::to_string(req.srtDr));
    xml.AddChildElem("bNum", std::to_string(req.bNum));
    xml.AddChildElem("eNum", std::to_string(req.eNum));
    return Request("CIOutLink::getOutLinkInfo", xml, std::string(), ret, callback, nullptr,
                   &ParseGetOutLinkInfo);
}

int CIOutLink::dlFromOutLink(const tagDlFromOutLinkReq& req, tagDlFromOutLinkRes& ret,
                             DlFromOutLinkCallback callback)
{
    XLOG_FUNC_TRACE("CIOutLink::dlFromOutLink");
    CMarkup xml;
    xml.AddElem("dlFromOutLink");
    xml.AddChildElem("dlFromOutLinkReq");
    xml.IntoElem();
    xml.AddChildElem("account", req.account);
    xml.AddChildElem("linkID", req.linkID);
    CServerFrame::AddList(xml, "coIDLst", "item", req.coIDLst);
    CServerFrame::AddList(xml, "caIDLst", "item", req.caIDLst);
    return Request("CIOutLink::dlFromOutLink", xml, std::string(), ret, callback, nullptr,
                   &ParseDlFromOutLink);
}

int CIOutLink::dl2DFromOutLink(const tagDl2DFromOutLinkReq& req, tagDl2DFromOutLinkRes& ret,
                               Dl2DFromOutLinkCallback callback)
{
    XLOG_FUNC_TRACE("CIOutLink::dl2DFromOutLink");
    CMarkup xml;
    xml.AddElem("dl2DFromOutLink");
    xml.AddChildElem("dl2DFromOutLinkReq");
    xml.IntoElem();
    xml.AddChildElem("account", req.account);
    xml.AddChildElem("linkID", req.linkID);
    xml.AddChildElem("pCaID", req.pCaID);
    CServerFrame::AddList(xml, "coIDLst", "item", req.coIDLst);
    CServerFrame::AddList(xml, "caIDLst", "item", req.caIDLst);
    return Request("CIOutLink::dl2DFromOutLink", xml, std::string(), ret, callback, nullptr,
                   &ParseDl2DFromOutLink);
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
    ret.pCaID = Text(xml, "pCaID");
    ret.nodNum = Int(Text(xml, "nodNum"));
    xml.ResetChildPos();
    if (xml.FindChildElem("caLst"))
        ReadEntries(xml, "outLinkCaInfo", ret.caLst, &ReadFolder);
    if (xml.FindChildElem("coLst"))
        ReadEntries(xml, "outLinkCoInfo", ret.coLst, &ReadFile);
    ret.nikeName = xml.FindChildElem("nikeName") ? xml.GetChildData() : std::string();
    ret.isCreator = Text(xml, "isCreator");
    ret.lkName = Text(xml, "lkName");
    ret.ctTime = Text(xml, "ctTime");
    ret.dlTimes = Int(Text(xml, "dlTimes"));
    ret.desc = Text(xml, "desc");
    return 0;
}

int CIOutLink::ParseDlFromOutLink(std::string reply, tagDlFromOutLinkRes& ret)
{
    XLOG_FUNC_TRACE("CIOutLink::ParseDlFromOutLink");
    CMarkup xml;
    const int result = ReadHead(reply, xml, "CIOutLink::ParseDlFromOutLink");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("dlFromOutLinkRes"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    ret.redrUrl = Text(xml, "redrUrl");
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
    ret.result = Text(xml, "result");
    ret.fNum = Int(Text(xml, "fNum"));
    ret.tolSize = Int64(Text(xml, "tolSize"));
    return 0;
}
