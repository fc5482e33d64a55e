// Shapes accounts' disks on the local cloud through its control routes, without the client: folders
// (with a fixed id when asked), files of content data (a name that exists gets a new version), deletes,
// and the list of changes that raised push events; also numbered names, the listing request of a
// page and the names a page lists. Shared by the fixtures of the disk, listing, share and SDK tests.
#pragma once

#include "inc/server/src/ICatalog.h"
#include "support/LocalCloud.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace servertest {

// The root folder of every account's disk.
inline constexpr const char* kRootCatalog = "00019700101000000001";

class CDiskShaper
{
public:
    explicit CDiskShaper(const testsupport::LocalCloud& cloud) : m_cloud(cloud) {}

    // A control route with a JSON text; the answer's body (the test fails unless it reports result 0
    // when ok is true).
    std::string Send(const std::string& method, const std::string& path, const std::string& json,
                     bool ok = true) const
    {
        const testsupport::HttpReply reply = m_cloud.Control(method, path, json);
        if (ok) {
            EXPECT_TRUE(reply.Ok() && reply.body.find("\"result\":0") != std::string::npos)
                << path << ": " << reply.body;
        }
        return reply.body;
    }

    // The ids of the folders made, in the order of the names; type is their catalogType (7: sync folders).
    std::vector<std::string> MakeFolders(const std::string& account, const std::string& parent,
                                         const std::vector<std::string>& names,
                                         const std::string& fixedId = {}, int type = 0) const
    {
        return Ids(Send("POST", "/localcloud/control/catalogs",
                        "{\"account\":\"" + account + "\",\"parent_id\":\"" + parent +
                            "\",\"names\":" + JsonNames(names) +
                            (fixedId.empty() ? "" : ",\"fixed_id\":\"" + fixedId + "\"") +
                            ",\"type\":" + std::to_string(type) + "}"));
    }

    // The content ids of the files made, each holding data, in the order of the names.
    std::vector<std::string> MakeFiles(const std::string& account, const std::string& folder,
                                       const std::vector<std::string>& names,
                                       const std::string& data = "x") const
    {
        return Ids(Send("POST", "/localcloud/control/contents",
                        "{\"account\":\"" + account + "\",\"catalog_id\":\"" + folder +
                            "\",\"names\":" + JsonNames(names) + ",\"data\":\"" + data + "\"}"));
    }

    void DeleteFile(const std::string& account, const std::string& contentId) const
    {
        Send("POST", "/localcloud/control/contents/delete",
             "{\"account\":\"" + account + "\",\"content_id\":\"" + contentId + "\"}");
    }

    // The ids of the items whose changes were published (raised push events) so far, one per change,
    // oldest first.
    std::vector<std::string> Published(const std::string& account) const
    {
        const std::string body = Send("GET", "/localcloud/control/journal/published?account=" + account, "");
        std::vector<std::string> ids;
        const std::string key = "\"item_id\":\"";
        for (size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
            const size_t start = at + key.size();
            ids.push_back(body.substr(start, body.find('"', start) - start));
        }
        return ids;
    }

    // Every quoted run of 20 digits of a control answer, in order (the ids it made).
    static std::vector<std::string> Ids(const std::string& body)
    {
        std::vector<std::string> ids;
        for (size_t at = body.find('"'); at != std::string::npos; at = body.find('"', at + 1)) {
            const size_t end = body.find('"', at + 1);
            if (end == std::string::npos)
                break;
            const std::string text = body.substr(at + 1, end - at - 1);
            if (text.size() == 20 && text.find_first_not_of("0123456789") == std::string::npos)
                ids.push_back(text);
            at = end;
        }
        return ids;
    }

    // prefix + "000", "001", ... + suffix: count names that list in this order.
    static std::vector<std::string> Numbered(const std::string& prefix, int count,
                                             const std::string& suffix = {})
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%03d", i);
            names.push_back(prefix + number + suffix);
        }
        return names;
    }

    // The listing request of entries first..last of an account's folder.
    static tagGetDiskParam PageParam(const std::string& account, const std::string& folder, int first,
                                     int last)
    {
        tagGetDiskParam param;
        param.MSISDN = account;
        param.catalogID = folder;
        param.startNumber = std::to_string(first);
        param.endNumber = std::to_string(last);
        return param;
    }

    // The names of a listing page's folders and files, folders and files alike.
    static std::set<std::string> Names(const tagGetDiskRet& page)
    {
        std::set<std::string> names;
        for (const tagCatalogInfo& info : page.catalogList)
            names.insert(info.catalogName);
        for (const tagContentInfo& info : page.contentList)
            names.insert(info.contentName);
        return names;
    }

    static std::string JsonNames(const std::vector<std::string>& names)
    {
        std::string out = "[";
        for (const std::string& name : names)
            out += (out.size() > 1 ? ",\"" : "\"") + name + "\"";
        return out + "]";
    }

private:
    const testsupport::LocalCloud& m_cloud;
};

} // namespace servertest
