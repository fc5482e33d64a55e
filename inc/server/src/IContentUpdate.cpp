// CIContent: new names, descriptions and tags for one file (UpdateContentInfo, kind 2001) or several
// (UpdateMultiContentInfo, kind 2006), and their readers.
//
// The multi-update sends each name without its extension, which the server keeps. A dot-name such as
// ".profile" has no extension: it is sent whole, since cutting at its only dot would send an empty
// name and rename the file to nothing.
#include "inc/server/src/IContent.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ContentRequest.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/XmlEntries.h"
#include "service/Log.h"

namespace {

// Changes the name, description and tags of files, one per request or a whole set in one. Both
// request methods build the xml, call Post with a local reply and parse it only after a blocking
// exchange that returned 0; otherwise they return Post's result at once. The parsers pick out what
// the server reports back: an etag for the single file, an ID and version per file for the set.
constexpr int kNotInit = -2;
// For the multi-update only; ParseUpdateContentInfo uses SERVER_PARSE_ERROR for the same case.
constexpr int kNoRootMulti = -1;

void AddTagList(CMarkup& xml, const std::vector<std::string>& tags)
{
    CServerFrame::AddList(xml, "tagList", "tag", tags);
}

std::string NameWithoutExtension(const std::string& name)
{
    // Only the last dot counts: in "photo.tar.gz" it is at index 9, which gives "photo.tar". A
    // name without a dot comes back whole.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

} // namespace

int CIContent::UpdateContentInfo(const tagUpdateContentInfoParam& param, tagUpdateContentInfoRet& ret,
                                 bool async, void* user)
{
    CServerOperation op("CIContent::UpdateContentInfo", m_block, "updateContentInfo");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("MSISDN ", param.MSISDN);
    op.xml.AddChildElem("contentID", param.contentID);
    // Sent exactly as given, extension included, unlike the names of the multi-update.
    op.xml.AddChildElem("contentName", param.contentName);
    op.xml.AddChildElem("Desc", param.Desc);
    AddTagList(op.xml, param.tagList);
    // Without a path the element is left out altogether, not sent empty.
    if (!param.path.empty())
        op.xml.AddChildElem("path", param.path);
    std::string reply;
    const int result = CServerFrame::Post(op.session, CContentRequest::XmlPost(op.xml, param.ignoreEvent),
                                          async, reinterpret_cast<void*>(ret.lpFunction), user, reply);
    // An asynchronous call leaves here with ret unfilled; UpdateContentInfoCallBack does the
    // reading then.
    if (async || result != 0)
        return result;
    return ParseUpdateContentInfo(Utf8ToAnsi(reply), ret);
}

int CIContent::ParseUpdateContentInfo(const std::string& reply, tagUpdateContentInfoRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseUpdateContentInfo");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, SERVER_PARSE_ERROR);
    if (result != 0)
        return result;
    if (!xml.FindChildElem("updateContentInfoRes"))
        return 0;
    xml.IntoElem();
    // A missing etag is only logged: the result stays 0 and ret.fileEtag keeps its former value.
    if (xml.FindChildElem("fileEtag"))
        ret.fileEtag = xml.GetChildData();
    else
        CLog::Instance()->Log(CLOG_WARN, __FILE__, __LINE__, "CIContent::ParseUpdateContentInfo",
                              "no etag in updateContentInfoRes");
    return 0;
}

int CIContent::UpdateMultiContentInfo(const tagUpdateMultiContentInfoParam& param,
                                      tagUpdateMultiContentInfoRet& ret, bool async)
{
    CServerOperation op("CIContent::UpdateMultiContentInfo", m_block, "updateMultiContentInfo");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", param.account);
    op.xml.AddChildElem("updtCntntInfoSet");
    // Has to come before IntoElem, while the set is still the child position. Three entries give a
    // length of 3, and an empty set is sent with length 0.
    op.xml.SetChildAttrib("length", static_cast<long long>(param.updtCntntInfoSet.size()));
    op.xml.IntoElem();
    for (const tagUpdtCntntInfo& entry : param.updtCntntInfoSet) {
        op.xml.AddChildElem("updtCntntInfo");
        op.xml.IntoElem();
        op.xml.AddChildElem("contentID", entry.contentID);
        op.xml.AddChildElem("contentName", NameWithoutExtension(entry.contentName));
        op.xml.AddChildElem("desc", entry.desc);
        AddTagList(op.xml, entry.tagList);
        // Without this step the next updtCntntInfo would be nested in the present one.
        op.xml.OutOfElem();
    }
    std::string reply;
    const int result = CServerFrame::Post(op.session, CContentRequest::XmlPost(op.xml), async,
                                          reinterpret_cast<void*>(ret.lpFunction), nullptr, reply);
    if (async || result != 0)
        return result;
    return ParseUpdateMultiContentInfoRet(Utf8ToAnsi(reply), ret);
}

int CIContent::ParseUpdateMultiContentInfoRet(const std::string& reply, tagUpdateMultiContentInfoRet& ret)
{
    XLOG_FUNC_TRACE("CIContent::ParseUpdateMultiContentInfoRet");
    CMarkup xml;
    const int result = CContentRequest::ReadHead(reply, xml, kNoRootMulti);
    if (result != 0)
        return result;
    if (!xml.FindChildElem("updateMultiContentInfoRes"))
        return 0;
    xml.IntoElem();
    if (!xml.FindChildElem("liteContentInfoList"))
        return 0;
    xml.IntoElem();
    // Entries are appended in reply order; match them to the request by contentID, as their number
    // is not compared with what was sent.
    while (xml.FindChildElem("liteContentInfo")) {
        xml.IntoElem();
        tagLiteContentVerInfo entry;
        entry.contentID = ChildText(xml, "contentID");
        entry.fileVersion = ChildText(xml, "fileVersion");
        // Returns to the list's level so the next liteContentInfo can be found.
        xml.OutOfElem();
        ret.liteContentInfoList.push_back(std::move(entry));
    }
    return 0;
}
