// Thumbnail addresses of the file interface "/devapp/IContent" (signed in; msisdn, when given, must be
// the caller's; a file is one of the caller's own or a public file of another account) and the route
// that serves them:
//
//   getThbnlURL          <msisdn/><contentID/><array length><picSize/>*</array><cutType/><filterType/>
//                        <suffix/><needType/>
//       -> <array><item/>*</array>: one address per size, in the order asked
//   getMutiCtnThbnlURLs  <msisdn/><array length><contentid/>*</array><array length><picSize/>*</array>
//                        <cutType/><filterType/><suffix/><needType/>
//       -> <array><thbnlURL><contentID/><url><item/>*</url></thbnlURL>*</array>: one entry per file in the
//          order asked; a file the caller cannot see gets its entry without url
//   GET /storage/thumbnail?contentID=<id>&size=<WxH>&token=<ticket>  (no session: the ticket is the
//       right to the picture) -> 200 the picture (Thumbnails.h); 401 for an unknown or expired ticket
//
// Sizes are "W", "WxH", "W_H" or "W*H" (sides 1..1024); a size of another form refuses the request
// (200000400). cutType, filterType, suffix and needType are accepted and not used: this cloud cuts,
// filters and converts nothing.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DiskRequest.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/ContentMeta.h"
#include "localcloud/store/ContentOpen.h"
#include "localcloud/store/Thumbnails.h"

#include <cctype>
#include <utility>

namespace localcloud {

namespace {

constexpr const char* kPath = "/devapp/IContent";
constexpr const char* kServePath = "/storage/thumbnail";

struct CSize
{
    std::string text;
    int width = 0;
    int height = 0;
};

// The sizes of a request's size list; false when one is not a size.
bool ReadSizes(const pugi::xml_node& array, std::vector<CSize>& sizes)
{
    for (const std::string& text : ListTexts(array, "picSize")) {
        CSize size{text};
        if (!CThumbnails::ParseSize(text, size.width, size.height))
            return false;
        sizes.push_back(std::move(size));
    }
    return true;
}

// The addresses of a file in every size; false when a ticket could not be stored.
bool Addresses(CCloud& cloud, const CRequest& request, const CContentRow& file,
               const std::vector<CSize>& sizes, std::vector<std::string>& out)
{
    CThumbnails thumbnails(cloud.Db(), cloud.Clock());
    const std::string base = (request.m_tls ? cloud.HttpsUrl() : cloud.HttpUrl()) + kServePath;
    for (const CSize& size : sizes) {
        const std::string ticket =
            thumbnails.Issue(file, size.width, size.height, cloud.Settings().uploadTaskTtlSeconds);
        if (ticket.empty())
            return false;
        out.push_back(base + "?contentID=" + file.contentId + "&size=" + std::to_string(size.width) + "x" +
                      std::to_string(size.height) + "&token=" + ticket);
    }
    return true;
}

void GetThbnlURL(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "msisdn"))
        return reply.Result(kResultForbidden, "the account is not the caller's");
    std::vector<CSize> sizes;
    if (!ReadSizes(in.child("array"), sizes))
        return reply.Result(kResultBadRequest, "a picSize is not a size");
    const auto file = CContentOpen(cloud.Db(), cloud.Disk())
                          .Reachable(request.m_caller.accountId, in.child("contentID").text().get());
    if (!file)
        return reply.Result(kResultContentMissing);
    std::vector<std::string> urls;
    if (!Addresses(cloud, request, *file, sizes, urls))
        return reply.Result(kResultInternal);
    pugi::xml_document doc;
    pugi::xml_node array = NewResult(doc, 0).append_child("array");
    for (const std::string& url : urls)
        AddText(array, "item", url);
    reply.Xml(doc);
}

void GetMutiCtnThbnlURLs(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "msisdn"))
        return reply.Result(kResultForbidden, "the account is not the caller's");
    // The first array lists the files, the second the sizes.
    const pugi::xml_node files = in.child("array");
    std::vector<CSize> sizes;
    if (!ReadSizes(files.next_sibling("array"), sizes))
        return reply.Result(kResultBadRequest, "a picSize is not a size");
    CContentOpen open(cloud.Db(), cloud.Disk());
    pugi::xml_document doc;
    pugi::xml_node array = NewResult(doc, 0).append_child("array");
    for (const std::string& id : ListTexts(files, "contentid")) {
        pugi::xml_node entry = array.append_child("thbnlURL");
        AddText(entry, "contentID", id);
        const auto file = open.Reachable(request.m_caller.accountId, id);
        if (!file)
            continue;
        std::vector<std::string> urls;
        if (!Addresses(cloud, request, *file, sizes, urls))
            return reply.Result(kResultInternal);
        pugi::xml_node list = entry.append_child("url");
        for (const std::string& url : urls)
            AddText(list, "item", url);
    }
    reply.Xml(doc);
}

std::string PictureType(const std::string& name)
{
    const size_t dot = name.rfind('.');
    std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix == "jpg" || suffix == "jpeg")
        return "image/jpeg";
    if (suffix == "tif")
        return "image/tiff";
    return "image/" + suffix;
}

void Serve(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto ticket = CThumbnails(cloud.Db(), cloud.Clock()).Find(request.Param("token"));
    if (!ticket || ticket->contentId != request.Param("contentID"))
        return reply.Result(kResultAuthFailed, "authentication failed", 401);
    if (CContentMeta::ContentTypeOf(ticket->name) == "1" && cloud.Blobs().Has(ticket->digest))
        return reply.File(cloud.Blobs().PathOf(ticket->digest), 0, cloud.Blobs().SizeOf(ticket->digest),
                          PictureType(ticket->name));
    reply.Text(200, CThumbnails::Render(ticket->width, ticket->height, ticket->digest),
               "image/x-portable-pixmap");
}

} // namespace

void RegisterIContentThumbnails(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(CContentOpen::Schema());
    cloud.Db().ApplySchema(CThumbnails::Schema());
    router.AddXml(kPath, "getThbnlURL", EAuth::Session, Bound(cloud, GetThbnlURL));
    router.AddXml(kPath, "getMutiCtnThbnlURLs", EAuth::Session, Bound(cloud, GetMutiCtnThbnlURLs));
    router.Add("GET", kServePath, EAuth::None, Bound(cloud, Serve));
}

} // namespace localcloud
