// Fixture of the cloud-disk integration tests of the folder changes and the file class: a local cloud
// with its demo account, the client signed in to it by the hand-over (CAas::SetTokenInfo, which
// re-initialises every server class, CICatalog and CIContent among them), and the control routes that
// shape a disk without the client (folders, files and file versions of any account) and show which
// changes raised push events. Every test ends by searching the library's logs and the local cloud's
// log for the session tokens.
#pragma once

#include "ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/ICatalog.h"
#include "service/IConfig.h"
#include "support/Http.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace servertest {

inline const char* const kRootCatalog = "00019700101000000001";

class DiskCloudTest : public testsupport::LocalCloudTest
{
protected:
    void SetUp() override
    {
        LocalCloudTest::SetUp();
        ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, ConfigDir(), {{"Channel", "3100"}}).empty());
        CIConfig::InitConfigParam(nullptr);
        CHttpX::StartUp();
        CHttpX::SetCaBundle(m_cloud.CaFile());
        m_token = m_cloud.IssueToken();
        ASSERT_FALSE(m_token.empty());
        RememberSecret(m_token);
        CAas::SetLoginType(0);
        const auto config = CIConfig::GetConfigParam();
        CAas::InitAas("", config->AasServer, config->ThirdLoginHttp, config->ThirdLoginHttps, 0);
        CAas::SetTokenInfo(m_cloud.Account(), m_token, "PC-DEV-1");
    }

    void TearDown() override
    {
        for (const std::string& hit : SecretsInLogs({m_cloud.LogFile()}))
            ADD_FAILURE() << "a log holds a secret: " << hit;
        CHttpX::ShutDown();
        LocalCloudTest::TearDown();
    }

    const std::string& Account() const { return m_cloud.Account(); }

    // A control route; the answer's body (the test fails unless it reports result 0 when ok is true).
    std::string Control(const std::string& method, const std::string& path, const std::string& json,
                        bool ok = true)
    {
        testsupport::HttpRequest request;
        request.method = method;
        request.url = m_cloud.HttpUrl() + path;
        request.headers = {"X-LocalCloud-Control-Token: " + m_cloud.ControlToken()};
        request.body = json;
        const testsupport::HttpReply reply = testsupport::HttpSend(request);
        if (ok) {
            EXPECT_TRUE(reply.Ok() && reply.body.find("\"result\":0") != std::string::npos)
                << path << ": " << reply.body;
        }
        return reply.body;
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

    static std::string JsonNames(const std::vector<std::string>& names)
    {
        std::string out = "[";
        for (const std::string& name : names)
            out += (out.size() > 1 ? ",\"" : "\"") + name + "\"";
        return out + "]";
    }

    // Files of content data in a folder of an account (the demo account when empty); a name that
    // exists gets a new version.
    std::vector<std::string> PutFiles(const std::string& folder, const std::vector<std::string>& names,
                                      const std::string& data = "x", const std::string& account = {})
    {
        return Ids(Control("POST", "/localcloud/control/contents",
                           "{\"account\":\"" + (account.empty() ? Account() : account) +
                               "\",\"catalog_id\":\"" + folder + "\",\"names\":" + JsonNames(names) +
                               ",\"data\":\"" + data + "\"}"));
    }
    std::string PutFile(const std::string& folder, const std::string& name, const std::string& data = "x")
    {
        const auto ids = PutFiles(folder, {name}, data);
        return ids.empty() ? std::string() : ids[0];
    }
    std::string MakeFolder(const std::string& parent, const std::string& name,
                           const std::string& fixedId = {}, const std::string& account = {})
    {
        const auto ids =
            Ids(Control("POST", "/localcloud/control/catalogs",
                        "{\"account\":\"" + (account.empty() ? Account() : account) + "\",\"parent_id\":\"" +
                            parent + "\",\"names\":" + JsonNames({name}) +
                            (fixedId.empty() ? "" : ",\"fixed_id\":\"" + fixedId + "\"") + "}"));
        return ids.empty() ? std::string() : ids[0];
    }

    // The ids of the items whose changes were published (raised push events) so far, one per change,
    // oldest first.
    std::vector<std::string> Published()
    {
        const std::string body =
            Control("GET", "/localcloud/control/journal/published?account=" + Account(), "");
        std::vector<std::string> ids;
        const std::string key = "\"item_id\":\"";
        for (size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
            const size_t start = at + key.size();
            ids.push_back(body.substr(start, body.find('"', start) - start));
        }
        return ids;
    }
    // How many published changes the item has.
    long PublishedCount(const std::string& id)
    {
        const std::vector<std::string> ids = Published();
        return static_cast<long>(std::count(ids.begin(), ids.end(), id));
    }

    // One blocking page of a folder's entries: names of its folders and files.
    std::set<std::string> Names(const std::string& folder, int* result = nullptr)
    {
        tagGetDiskParam param;
        param.MSISDN = Account();
        param.catalogID = folder;
        param.startNumber = "1";
        param.endNumber = "1000";
        tagGetDiskRet ret;
        const int rc = CICatalog::GetDisk(param, ret, nullptr, nullptr);
        if (result) {
            *result = rc;
        } else {
            EXPECT_EQ(rc, 0);
        }
        std::set<std::string> names;
        for (const tagCatalogInfo& info : ret.catalogList)
            names.insert(info.catalogName);
        for (const tagContentInfo& info : ret.contentList)
            names.insert(info.contentName);
        return names;
    }

    // One blocking page of a folder (up to 1000 entries).
    tagGetDiskRet Page(const std::string& folder)
    {
        tagGetDiskParam param;
        param.MSISDN = Account();
        param.catalogID = folder;
        param.startNumber = "1";
        param.endNumber = "1000";
        tagGetDiskRet ret;
        EXPECT_EQ(CICatalog::GetDisk(param, ret, nullptr, nullptr), 0);
        return ret;
    }

    std::string m_token;
};

} // namespace servertest
