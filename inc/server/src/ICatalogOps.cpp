// CICatalog: the folder changes of the cloud disk (create, create trees, copy, move, rename, count,
// delete, virtual folders) and their readers. Requests go to "/devapp/ICatalog", the delete to
// "/devapp/IContent", all with the class's header block.
//
// Reply order: the move reply's liteCatalogInfoList is only seen behind liteContentInfoList (or when
// that is absent), and the count's ctlgCount only behind ctnCount; the children of one entry may come
// in any order. Readers leave the record as it was for a missing part and return 0.
//
// The delete and the virtual-folder requests check the session like their siblings: before the first
// init they refuse with -2 instead of sending to a path without a server address.
#include "inc/server/src/ICatalog.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

namespace {

constexpr const char* kCatalogPath = "/devapp/ICatalog";
constexpr const char* kContentPath = "/devapp/IContent";
constexpr int kNotInit = -2;
constexpr int kNotInitMulti = -1; // creatMultiCatalog

// The post receives the document as text, written out here, so xml may be a temporary
// (VirDirDocument's result is passed straight in) and later changes to it do not reach the
// request.
tagServerPost XmlPost(const char* path, const CMarkup& xml, bool ignoreEvent)
{
    tagServerPost post;
    post.strPath = path;
    post.strBody = CServerFrame::XmlBody(CServerFrame::kPrologStandalone, xml);
    post.bIgnoreEvent = ignoreEvent;
    return post;
}

// The boolean form: started with key = ret.lpFunction, or sent and read into ret by parse, which is
// handed the reply converted (convert) or as received.
template <class Ret>
int Exchange(const tagServerBlock& session, const tagServerPost& post, bool async, Ret& ret,
             int (*parse)(const std::string&, Ret&), bool convert)
{
    // ret is input as well as output: lpFunction is read here as the request key, so an async
    // caller must set it before the call. The lambda holds ret, parse and convert by reference and
    // must not be kept beyond this call; an async reply has to be read on the completion side,
    // found through the key. convert has to match the reader: ParseCreatMultiCatalog converts from
    // UTF-8 itself and is passed false, since converting its reply twice would garble non-ASCII
    // folder names.
    return CServerFrame::Exchange(
        session, post, async, reinterpret_cast<void*>(ret.lpFunction), nullptr,
        [&](const std::string& reply) { return parse(convert ? Utf8ToAnsi(reply) : reply, ret); });
}

void ReadLiteContent(CMarkup& xml, tagLiteContentInfo& info)
{
    info.contentID = ChildText(xml, "contentID");
    info.fileEtag = ChildText(xml, "fileEtag");
    info.path = ChildText(xml, "path");
}

void ReadLiteCatalog(CMarkup& xml, tagLiteCatalogInfo& info)
{
    info.catalogID = ChildText(xml, "catalogID");
    info.dirEtag = ChildText(xml, "dirEtag");
}

// The request document of both virtual-folder operations.
CMarkup VirDirDocument(const MgtVirDirInfoReq& req)
{
    // AddChildElem writes below the current element and IntoElem steps down to the child added
    // last, so account and what follows it land inside mgtVirDirInfoReq, not beside it. No
    // OutOfElem is needed because nothing more is written at the root's level.
    CMarkup xml;
    xml.AddElem("mgtVirDirInfo");
    xml.AddChildElem("mgtVirDirInfoReq");
    xml.IntoElem();
    xml.AddChildElem("account", req.account);
    xml.AddChildElem("virCatalogID", req.virCatalogID);
    CServerFrame::AddList(xml, "catalogIDList", "catalogID", req.catalogIDList);
    CServerFrame::AddList(xml, "contentIDList", "contentID", req.contentIDList);
    xml.AddChildElem("opr", std::to_string(req.opr));
    return xml;
}

} // namespace

int CICatalog::CreateCatalog(const tagCreateCatalogParam& param, tagCreateCatalogRet& ret, bool async)
{
    // The third argument names the root of op.xml, so the fields added below become its children;
    // operations that build their own document leave it out. The check comes before any of that:
    // on a refusal nothing is sent and ret is untouched.
    CServerOperation op("CICatalog::CreateCatalog", m_block, "creatCatalog");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("parentcatalogID", param.parentcatalogID);
    op.xml.AddChildElem("newcatalogName", param.newcatalogName);
    op.xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    op.xml.AddChildElem("catalogType", param.catalogType);
    // An empty path is left out altogether, so the server sees no path element instead of an empty
    // one. creatMultiCatalog and UpdateCatalogInfo do the same.
    if (!param.path.empty())
        op.xml.AddChildElem("path", param.path);
    return Exchange(op.session, XmlPost(kCatalogPath, op.xml, param.ignoreEvent), async, ret,
                    &ParseCreateCatalogRet, true);
}

int CICatalog::ParseCreateCatalogRet(const std::string& reply, tagCreateCatalogRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CICatalog::ParseCreateCatalogRet");
    CMarkup xml;
    // ReadResult loads the reply into xml and hands back the result code. On anything but 0 the
    // record keeps its old content, so a caller must look at the code before using ret.
    const int result = CServerFrame::ReadResult(reply, xml, "CICatalog::ParseCreateCatalogRet");
    if (result != 0)
        return result;
    // The reply's folder, or an empty record: a folder the reply does not name is not kept from before.
    tagCatalogInfo info;
    if (xml.FindChildElem("catalogInfo")) {
        xml.IntoElem();
        ParseCatalogInfo(xml, info);
        xml.OutOfElem();
    }
    // Only this member is replaced. Assigning a whole new record would also wipe ret.lpFunction,
    // which the caller has set.
    ret.catalogInfo = std::move(info);
    return 0;
}

int CICatalog::creatMultiCatalog(const tagCreatMultiCatalogParam& param, tagCreatMultiCatalogRet& ret,
                                 bool async)
{
    CServerOperation op("CICatalog::creatMultiCatalog", m_block, "creatMultiCatalog");
    if (!op.CheckInit())
        return kNotInitMulti;
    // This name is text on the wire, and ParseCreatMultiCatalog looks for the matching
    // creatMultiCatalogRes, so the spelling must stay as it is.
    op.xml.AddChildElem("creatMultiCatalogReq");
    op.xml.IntoElem();
    op.xml.AddChildElem("account", param.account);
    op.xml.AddChildElem("newCtlgLst");
    // SetChildAttrib acts on the child added last, so the length has to be written before IntoElem
    // makes newCtlgLst the current element. It must agree with the newCtlg entries written below:
    // two entries give a length of 2, an empty list gives 0 and an element without children.
    op.xml.SetChildAttrib("length", static_cast<long long>(param.newCtlgLst.size()));
    op.xml.IntoElem();
    for (const tagNewCtlg& entry : param.newCtlgLst) {
        op.xml.AddChildElem("newCtlg");
        op.xml.IntoElem();
        op.xml.AddChildElem("prtCtlgID", entry.prtCtlgID);
        CServerFrame::AddList(op.xml, "childCtlgNmLst", "item", entry.childCtlgNmLst);
        if (!entry.path.empty())
            op.xml.AddChildElem("path", entry.path);
        // Back up to newCtlgLst so that the next newCtlg becomes a sibling. Without this step the
        // second entry would be written inside the first and the length would no longer match.
        op.xml.OutOfElem();
    }
    return Exchange(op.session, XmlPost(kCatalogPath, op.xml, false), async, ret, &ParseCreatMultiCatalog,
                    false);
}

int CICatalog::ParseCreatMultiCatalog(const std::string& reply, tagCreatMultiCatalogRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CICatalog::ParseCreatMultiCatalog");
    CMarkup xml;
    const int result = CServerFrame::ReadResult(Utf8ToAnsi(reply), xml, "CICatalog::ParseCreatMultiCatalog");
    if (result != 0)
        return result;
    // A result of 0 without creatMultiCatalogRes, or without ctlgNodeList inside it, still counts
    // as success and adds no nodes.
    if (!xml.FindChildElem("creatMultiCatalogRes"))
        return 0;
    xml.IntoElem();
    if (!xml.FindChildElem("ctlgNodeList"))
        return 0;
    xml.IntoElem();
    // FindChildElem goes on from the child found last, so the loop visits the nodes in reply order
    // and then ends. This needs parseCatalogNode to come back at the level it started from. Nodes
    // are appended to what the list already holds; a caller who wants this reply alone passes an
    // empty list.
    while (xml.FindChildElem("catalogNode")) {
        tagCatalogNode node;
        // A non-zero code ends the reading. The node it came from is dropped while the earlier
        // ones stay: if the third of four fails, two nodes have been added and the caller gets the
        // code.
        const int depth = parseCatalogNode(xml, node);
        if (depth != 0)
            return depth;
        ret.ctlgNodeList.push_back(std::move(node));
    }
    return 0;
}

namespace {

// Copy and move differ in the root name alone, so a field added here goes out with both. The move
// hands in its own parameter record, which has to stay convertible to the copy's. Both lists call
// their items ID; only the list around them tells files from folders.
CMarkup CopyOrMoveDocument(const char* root, const tagCopyContentCatalogParam& param)
{
    CMarkup xml;
    xml.AddElem(root);
    xml.AddChildElem("msisdn", param.msisdn);
    CServerFrame::AddList(xml, "contentInfoList", "ID", param.contentInfoList);
    CServerFrame::AddList(xml, "catalogInfoList", "ID", param.catalogInfoList);
    xml.AddChildElem("newCatalogID", param.newCatalogID);
    return xml;
}

} // namespace

int CICatalog::CopyContentCatalog(const tagCopyContentCatalogParam& param, tagCopyContentCatalogRet& ret,
                                  bool async)
{
    const CServerOperation op("CICatalog::CopyContentCatalog", m_block);
    if (!op.CheckInit())
        return kNotInit;
    const CMarkup xml = CopyOrMoveDocument("copyContentCatalog", param);
    return Exchange(op.session, XmlPost(kCatalogPath, xml, param.ignoreEvent), async, ret,
                    &ParseCopyContentCatalogRet, true);
}

int CICatalog::ParseCopyContentCatalogRet(const std::string& reply, tagCopyContentCatalogRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CICatalog::ParseCopyContentCatalogRet");
    CMarkup xml;
    const int result = CServerFrame::ReadResult(reply, xml, "CICatalog::ParseCopyContentCatalogRet");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("array"))
        return 0;
    xml.IntoElem();
    // The texts are appended in reply order behind what ret.array already holds. An array without
    // items adds nothing and is still a success.
    while (xml.FindChildElem("item"))
        ret.array.push_back(xml.GetChildData());
    return 0;
}

int CICatalog::MoveContentCatalog(const tagMoveContentCatalogParam& param, tagMoveContentCatalogRet& ret,
                                  bool async)
{
    const CServerOperation op("CICatalog::MoveContentCatalog", m_block);
    if (!op.CheckInit())
        return kNotInit;
    const CMarkup xml = CopyOrMoveDocument("moveContentCatalog", param);
    return Exchange(op.session, XmlPost(kCatalogPath, xml, param.ignoreEvent), async, ret,
                    &ParseMoveContentCatalogRet, true);
}

int CICatalog::ParseMoveContentCatalogRet(const std::string& reply, tagMoveContentCatalogRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CICatalog::ParseMoveContentCatalogRet");
    CMarkup xml;
    const int result = CServerFrame::ReadResult(reply, xml, "CICatalog::ParseMoveContentCatalogRet");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("moveContentCatalogRes"))
        return 0;
    xml.IntoElem();
    // The files must be looked for first: in a reply that lists files before folders, a search for
    // liteCatalogInfoList would step past liteContentInfoList and the files would be lost. A
    // search that finds nothing leaves the position where it was, so a reply with folders alone is
    // read too. ReadListEntries has to return at this level for the second search to work.
    if (xml.FindChildElem("liteContentInfoList"))
        ReadListEntries(xml, "liteContentInfo", ret.liteContentInfoList, &ReadLiteContent);
    if (xml.FindChildElem("liteCatalogInfoList"))
        ReadListEntries(xml, "liteCatalogInfo", ret.liteCatalogInfoList, &ReadLiteCatalog);
    return 0;
}

int CICatalog::UpdateCatalogInfo(const tagUpdateCatalogInfoParam& param, tagUpdateCatalogInfoRet& ret,
                                 bool async)
{
    CServerOperation op("CICatalog::UpdateCatalogInfo", m_block, "updateCatalogInfo");
    if (!op.CheckInit())
        return kNotInit;
    // XML names are case-sensitive and this element differs between requests: MSISDN here, msisdn
    // in copy, move and count, ownerMSISDN in create and delete.
    op.xml.AddChildElem("MSISDN", param.MSISDN);
    op.xml.AddChildElem("catalogID", param.catalogID);
    op.xml.AddChildElem("catalogName", param.catalogName);
    // catalogType and path go out only when filled, whereas catalogName above is written even when
    // it is empty.
    if (!param.catalogType.empty())
        op.xml.AddChildElem("catalogType", param.catalogType);
    if (!param.path.empty())
        op.xml.AddChildElem("path", param.path);
    return Exchange(op.session, XmlPost(kCatalogPath, op.xml, param.ignoreEvent), async, ret,
                    &ParseUpdateCatalogInfoRet, true);
}

int CICatalog::ParseUpdateCatalogInfoRet(const std::string& reply, tagUpdateCatalogInfoRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CICatalog::ParseUpdateCatalogInfoRet");
    CMarkup xml;
    const int result = CServerFrame::ReadResult(reply, xml, "CICatalog::ParseUpdateCatalogInfoRet");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("updateCatalogInfoRes"))
        return 0;
    xml.IntoElem();
    // An absent dirEtag empties the field, so a tag from an earlier reply cannot pass for the new
    // one. Without updateCatalogInfoRes the return above has already left the old value in place.
    ret.dirEtag = xml.FindChildElem("dirEtag") ? xml.GetChildData() : std::string();
    return 0;
}

int CICatalog::QryCtnCtlgCount(const tagQryCtnCtlgCountParam& param, tagQryCtnCtlgCountRet& ret, bool async)
{
    CServerOperation op("CICatalog::QryCtnCtlgCount", m_block, "qryCtnCtlgCount");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("msisdn", param.msisdn);
    return Exchange(op.session, XmlPost(kCatalogPath, op.xml, false), async, ret, &ParseQryCtnCtlgCountRet,
                    true);
}

int CICatalog::ParseQryCtnCtlgCountRet(const std::string& reply, tagQryCtnCtlgCountRet& ret)
{
    XLOG_FUNC_TRACE_DETAIL("CICatalog::ParseQryCtnCtlgCountRet");
    CMarkup xml;
    const int result = CServerFrame::ReadResult(reply, xml, "CICatalog::ParseQryCtnCtlgCountRet");
    if (result != 0)
        return result;
    if (!xml.FindChildElem("userCtnCtlg"))
        return 0;
    xml.IntoElem();
    // A count the reply lacks keeps the value it came in with, so the caller should start from a
    // known one. With ctnCount 12 followed by ctlgCount 3 both are stored; with the two swapped,
    // 12 is stored and ctlgCount stays as it was.
    if (xml.FindChildElem("ctnCount"))
        ret.ctnCount = CServerFrame::Atoi(xml.GetChildData());
    if (xml.FindChildElem("ctlgCount"))
        ret.ctlgCount = CServerFrame::Atoi(xml.GetChildData());
    return 0;
}

int CICatalog::delCatalogContent(const DELCATALOGPARA& param, DELCATALOGRET& ret, bool async)
{
    CServerOperation op("CICatalog::delCatalogContent", m_block, "delCatalogContent");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("ownerMSISDN", param.ownerMSISDN);
    CServerFrame::AddList(op.xml, "catalogIDs", "ID", param.catalogIDs);
    CServerFrame::AddList(op.xml, "contentIDs", "ID", param.contentIDs);
    // ParseDelCatalog fills no record, so the frame's Exchange is called directly; the template
    // above wants a reader that takes ret. Here ret only carries lpFunction, and a blocking caller
    // learns the result code alone.
    return CServerFrame::Exchange(
        op.session, XmlPost(kContentPath, op.xml, false), async, reinterpret_cast<void*>(ret.lpFunction),
        nullptr, [](const std::string& reply) { return ParseDelCatalog(Utf8ToAnsi(reply)); });
}

// Shared by delCatalogContent and the blocking path of mgtVirDirInfo, so a change for one reaches
// the other. It expects the reply already converted, and both callers see to that.
int CICatalog::ParseDelCatalog(const std::string& reply)
{
    XLOG_FUNC_TRACE_DETAIL("CICatalog::ParseDelCatalog");
    CMarkup xml;
    return CServerFrame::ReadResult(reply, xml, "CICatalog::ParseDelCatalog");
}

int CICatalog::mgtVirDirInfo(MgtVirDirInfoReq req, MgtVirDirInfoCallback callback, bool async, void* user)
{
    const CServerOperation op("CICatalog::mgtVirDirInfo", m_block);
    if (!op.CheckInit())
        return kNotInit;
    // callback is the request key and user travels beside it, so for an async call whatever user
    // points to must live until the callback has run.
    return CServerFrame::Exchange(
        op.session, XmlPost(kCatalogPath, VirDirDocument(req), req.ignoreEvent), async,
        reinterpret_cast<void*>(callback), user,
        [](const std::string& reply) { return ParseDelCatalog(Utf8ToAnsi(reply)); });
}

int CICatalog::SyncMgtVirDirInfo(const MgtVirDirInfoReq& req, MgtVirDirInfoRsp& rsp)
{
    const CServerOperation op("CICatalog::SyncMgtVirDirInfo", m_block);
    if (!op.CheckInit())
        return kNotInit;
    // Fixed to blocking, hence no key and no user; the lambda may hold rsp by reference because
    // the reply is read before this returns. The reply goes in as received, since
    // ParseMgtVirDirInfo converts it itself.
    return CServerFrame::Exchange(op.session, XmlPost(kCatalogPath, VirDirDocument(req), false), false,
                                  nullptr, nullptr,
                                  [&](const std::string& reply) { return ParseMgtVirDirInfo(reply, rsp); });
}

// The response record is unnamed and untouched: the return value alone tells success from refusal,
// and fields of rsp keep what the caller put there.
int CICatalog::ParseMgtVirDirInfo(const std::string& reply, MgtVirDirInfoRsp&)
{
    XLOG_FUNC_TRACE_DETAIL("CICatalog::ParseMgtVirDirInfo");
    CMarkup xml;
    return CServerFrame::ReadResult(Utf8ToAnsi(reply), xml, "CICatalog::ParseMgtVirDirInfo");
}
