// CIMarket's adverts: the request, its completion routine (the image folder travels in a context, as
// the reply does not name it), the reader and the image download.
//
//   <result><resultCode/><desc/><totalCount/><advertInfos><advertInfo><title/><imgUrl/>...</advertInfo>...
#include "inc/server/src/IMarket.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/AdvertImage.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "platform/core/Folders.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

namespace {

constexpr const char* kPathAdvert = "/vond/api/IAdvert";
constexpr int kNotInit = -2;

// What an asynchronous getAdvert's completion needs beyond the reply; it lives from the start of the
// request until its completion is dispatched.
struct tagAdvertContext
{
    // The caller's own value, given back as the record's pUser, since the transport's user slot is
    // taken by this context.
    void* user;
    // A copy, because the caller's tagAdvertParam may be gone when the reply arrives.
    std::string folder;
};

// Expects the position inside an advertInfo entry; ParseGetAdvert enters and leaves the entry
// around the call.
void ReadAdvertInfo(CMarkup& xml, tagAdvertInfo& info)
{
    info.title = ChildText(xml, "title");
    info.imgUrl = ChildText(xml, "imgUrl");
    info.imgDigest = ChildText(xml, "imgDigest");
    info.linkUrl = ChildText(xml, "linkUrl");
    info.tips = ChildText(xml, "tips");
    info.activeTime = ChildText(xml, "activeTime");
    info.endTime = ChildText(xml, "endTime");
    info.content = ChildText(xml, "content");
    info.sort = ChildText(xml, "sort");
}

} // namespace

int CIMarket::getAdvert(const tagAdvertParam& param, tagAdvertRet& ret, GetAdvertCallback callback,
                        void* user)
{
    CServerOperation op("CIMarket::getAdvert", m_block, "getAdvert");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("advertPos", param.advertPos);
    op.xml.AddChildElem("startNumber", param.startNumber);
    op.xml.AddChildElem("endNumber", param.endNumber);
    std::string reply;
    if (callback == nullptr) {
        const int status = Send(op.session, kPathAdvert, op.xml, nullptr, nullptr, reply);
        if (status != 0)
            return status;
        std::string folder = param.imgFolder; // the request record stays as it is
        // The images are fetched inside the reader, so a blocking call returns only after each
        // download was tried.
        return ParseGetAdvert(reply, ret, folder);
    }
    auto* context = new tagAdvertContext{user, param.imgFolder};
    // Once the start succeeds the context belongs to the completion, which may already have
    // deleted it on another thread; it must not be touched after that.
    const int status =
        Send(op.session, kPathAdvert, op.xml, reinterpret_cast<void*>(callback), context, reply);
    if (status != 0)
        delete context; // not started: no completion will free it
    return status;
}

void CIMarket::GetAdvertCallBack(const std::string& body, int status, void* key, void* user)
{
    XLOG_FUNC_TRACE("CIMarket::GetAdvertCallBack");
    auto* context = static_cast<tagAdvertContext*>(user);
    tagAdvertRet ret;
    ret.pUser = context ? context->user : nullptr;
    std::string folder = context ? context->folder : std::string();
    // Both values were copied out above, so the context can go before parsing and the callback,
    // whatever the status.
    delete context;
    // The reader is passed as a lambda, leaving it to CompletionResult to run it; ret keeps pUser,
    // which the reader does not write.
    const int result = CServerCallBack::CompletionResult(status, "CIMarket::GetAdvertCallBack",
                                                         [&] { return ParseGetAdvert(body, ret, folder); });
    // ret is a local, so the callback must copy whatever it wants to keep after it returns.
    if (key)
        reinterpret_cast<GetAdvertCallback>(key)(result, ret);
}

int CIMarket::ParseGetAdvert(const std::string& reply, tagAdvertRet& ret, std::string& folder)
{
    XLOG_FUNC_TRACE("CIMarket::ParseGetAdvert");
    CMarkup xml;
    if (!ReadHead(reply, xml, ret.resultCode, "CIMarket::ParseGetAdvert"))
        return SERVER_PARSE_ERROR;
    ret.desc = ChildText(xml, "desc");
    ret.totalCount = ChildText(xml, "totalCount");
    // Starts the search at the first child again, so advertInfos is found even when it stands
    // before totalCount.
    xml.ResetChildPos();
    // A missing list is an error here, unlike the push-message and mission readers, which then
    // return an empty list. A list that is present but empty gives 0 and no adverts.
    if (!xml.FindChildElem("advertInfos"))
        return SERVER_PARSE_ERROR;
    xml.IntoElem();
    while (xml.FindChildElem("advertInfo")) {
        xml.IntoElem();
        tagAdvertInfo info;
        ReadAdvertInfo(xml, info);
        // Back to the list level, or the next search would look for advertInfo among this entry's
        // children.
        xml.OutOfElem();
        ret.advertInfos.push_back(info);
        // DownLoadFele appends the file name to its argument: with a shared string, a.png and then
        // b.png would end up as folder/a.png/b.png.
        std::string imagePath = folder; // each image starts from the folder itself
        // A failed image is only logged; its advert is already in the list, and the local path is
        // not recorded there.
        if (!DownLoadFele(info.imgUrl, imagePath))
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CIMarket::ParseGetAdvert",
                                  "下载广告图片错误");
    }
    return 0; // the adverts are read whatever ret.resultCode says
}

bool CIMarket::DownLoadFele(std::string& url, std::string& folder)
{
    XLOG_FUNC_TRACE("CIMarket::DownLoadFele");
    if (folder.empty() || url.empty())
        return false;
    const std::string name = CAdvertImage::FileName(url);
    if (name.empty()) {
        CLog::Instance()->Log(CLOG_WARN, __FILE__, __LINE__, "CIMarket::DownLoadFele",
                              "%s names no file that can be saved", url.c_str());
        return false;
    }
    // From here on folder holds the file path, even if the fetch then fails; the earlier returns
    // leave it unchanged.
    folder = plat::Folders::Join(folder, name);
    // The session id is asked for at each download, and this line is passed instead of the header
    // block the requests use.
    const std::string header = "x-app-sessionid: " + CAas::GetSessionID() + "\r\n";
    return CAdvertImage::Fetch(url, header, folder); // false: no image lies at folder
}
