// Fixture of the share and share-link integration tests: a local cloud logging request and reply
// bodies (level 3, so its masking is checked too) with two signed-in accounts, A (the demo account)
// and B, and the client pointed at it. SignIn switches the server classes to an account the way the
// hand-over does (CAas::SetTokenInfo re-initialises every class). Disks are shaped through the control
// routes. At the end no log may hold a session token or an extraction code the test remembered.
#pragma once

#include "ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "service/IConfig.h"
#include "support/Http.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace servertest {

class ShareCloud : public ::testing::Test
{
protected:
    static constexpr const char* kAccountB = "13900000002";
    static constexpr const char* kRoot = "00019700101000000001";

    void SetUp() override
    {
        ASSERT_TRUE(m_cloud.Start({.extraArgs = {"--log-level", "3"}}));
        ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, ConfigDir(), {{"Channel", "3100"}}).empty());
        CIConfig::InitConfigParam(nullptr);
        CHttpX::StartUp();
        CHttpX::SetCaBundle(m_cloud.CaFile());
        ASSERT_TRUE(m_cloud.AddAccount(kAccountB, "b-password-9"));
        m_tokenA = m_cloud.IssueToken();
        m_tokenB = m_cloud.IssueToken(kAccountB);
        ASSERT_FALSE(m_tokenA.empty() || m_tokenB.empty());
        RememberSecret(m_tokenA);
        RememberSecret(m_tokenB);
        CAas::SetLoginType(0);
        const auto config = CIConfig::GetConfigParam();
        CAas::InitAas("", config->AasServer, config->ThirdLoginHttp, config->ThirdLoginHttps, 0);
        SignInA();
    }

    void TearDown() override
    {
        for (const std::string& hit : SecretsInLogs({m_cloud.LogFile()}))
            ADD_FAILURE() << "a log holds a secret: " << hit;
        for (const std::string& hit : CodesInLogs())
            ADD_FAILURE() << "a log holds an extraction code: " << hit;
        CHttpX::ShutDown();
        EXPECT_TRUE(m_cloud.Stop());
    }

    const std::string& AccountA() const { return m_cloud.Account(); }
    void SignInA() { CAas::SetTokenInfo(m_cloud.Account(), m_tokenA, "PC-DEV-A"); }
    void SignInB() { CAas::SetTokenInfo(kAccountB, m_tokenB, "PC-DEV-B"); }

    // Extraction codes are short: a log holds one when it stands as an element's or a quoted text.
    void RememberCode(const std::string& code)
    {
        std::lock_guard<std::mutex> lock(m_codesLock);
        m_codes.push_back(code);
    }

    std::vector<std::string> MakeFolders(const std::string& account, const std::string& parent,
                                         const std::vector<std::string>& names)
    {
        return Control("/localcloud/control/catalogs", "{\"account\":\"" + account + "\",\"parent_id\":\"" +
                                                           parent + "\",\"names\":" + JsonNames(names) + "}");
    }
    std::string MakeFolder(const std::string& account, const std::string& parent, const std::string& name)
    {
        const auto ids = MakeFolders(account, parent, {name});
        return ids.empty() ? std::string() : ids[0];
    }
    std::vector<std::string> MakeFiles(const std::string& account, const std::string& folder,
                                       const std::vector<std::string>& names, const std::string& data)
    {
        return Control("/localcloud/control/contents", "{\"account\":\"" + account + "\",\"catalog_id\":\"" +
                                                           folder + "\",\"names\":" + JsonNames(names) +
                                                           ",\"data\":\"" + data + "\"}");
    }

    testsupport::LocalCloud m_cloud;
    std::string m_tokenA;
    std::string m_tokenB;

private:
    static std::string JsonNames(const std::vector<std::string>& names)
    {
        std::string out = "[";
        for (const std::string& name : names)
            out += (out.size() > 1 ? ",\"" : "\"") + name + "\"";
        return out + "]";
    }

    // A control route; the ids (quoted runs of 20 digits) of its answer.
    std::vector<std::string> Control(const std::string& path, const std::string& json)
    {
        testsupport::HttpRequest request;
        request.method = "POST";
        request.url = m_cloud.HttpUrl() + path;
        request.headers = {"X-LocalCloud-Control-Token: " + m_cloud.ControlToken()};
        request.body = json;
        const testsupport::HttpReply reply = testsupport::HttpSend(request);
        EXPECT_TRUE(reply.Ok() && reply.body.find("\"result\":0") != std::string::npos)
            << path << ": " << reply.body;
        std::vector<std::string> ids;
        for (size_t at = reply.body.find('"'); at != std::string::npos; at = reply.body.find('"', at + 1)) {
            const size_t end = reply.body.find('"', at + 1);
            if (end == std::string::npos)
                break;
            const std::string text = reply.body.substr(at + 1, end - at - 1);
            if (text.size() == 20 && text.find_first_not_of("0123456789") == std::string::npos)
                ids.push_back(text);
            at = end;
        }
        return ids;
    }

    // "file: code" for every remembered code in the library's logs (plain or scrambled) and the cloud's.
    std::vector<std::string> CodesInLogs()
    {
        std::vector<std::string> files = {m_cloud.LogFile()};
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(Root(), ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_regular_file(ignored))
                files.push_back(it->path().string());
        }
        std::vector<std::string> hits;
        std::lock_guard<std::mutex> lock(m_codesLock);
        for (const std::string& file : files) {
            std::string text = testsupport::ReadFile(file);
            std::string unscrambled = text;
            for (char& c : unscrambled)
                c = static_cast<char>(((static_cast<unsigned char>(c) & 0x0F) << 4) |
                                      (static_cast<unsigned char>(c) >> 4));
            text += unscrambled;
            for (const std::string& code : m_codes) {
                for (const std::string& form : {">" + code + "<", "\"" + code + "\"", "=" + code})
                    if (text.find(form) != std::string::npos)
                        hits.push_back(file + ": " + form);
            }
        }
        return hits;
    }

    std::mutex m_codesLock;
    std::vector<std::string> m_codes;
};

} // namespace servertest
