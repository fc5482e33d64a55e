// Fixture of the share and share-link integration tests: a local cloud logging request and reply
// bodies (level 3, so its masking is checked too) with two signed-in accounts, A (the demo account)
// and B, and the client pointed at it. SignIn switches the server classes to an account the way the
// hand-over does (CAas::SetTokenInfo re-initialises every class). Disks are shaped through the control
// routes. At the end no log may hold a session token or an extraction code the test remembered.
#pragma once

#include "support/DiskShaper.h"
#include "support/SignedInCloud.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace servertest {

class ShareCloud : public SignedInCloudTest
{
protected:
    static constexpr const char* kAccountB = "13900000002";
    static constexpr const char* kRoot = kRootCatalog;

    testsupport::LocalCloudOptions CloudOptions() const override
    {
        return {.extraArgs = {"--log-level", "3"}};
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignedInCloudTest::SetUp());
        ASSERT_TRUE(m_cloud.AddAccount(kAccountB, "b-password-9"));
        m_tokenB = m_cloud.IssueToken(kAccountB);
        ASSERT_FALSE(m_tokenB.empty());
        RememberSecret(m_tokenB);
        SignInA();
    }

    void TearDown() override
    {
        for (const std::string& hit : CodesInLogs())
            ADD_FAILURE() << "a log holds an extraction code: " << hit;
        SignedInCloudTest::TearDown();
    }

    const std::string& AccountA() const { return m_cloud.Account(); }
    void SignInA() { CAas::SetTokenInfo(m_cloud.Account(), m_token, "PC-DEV-A"); }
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
        return m_disk.MakeFolders(account, parent, names);
    }
    std::string MakeFolder(const std::string& account, const std::string& parent, const std::string& name)
    {
        const auto ids = MakeFolders(account, parent, {name});
        return ids.empty() ? std::string() : ids[0];
    }
    std::vector<std::string> MakeFiles(const std::string& account, const std::string& folder,
                                       const std::vector<std::string>& names, const std::string& data)
    {
        return m_disk.MakeFiles(account, folder, names, data);
    }

    CDiskShaper m_disk{m_cloud};
    std::string m_tokenB;

private:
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
            text += Unscramble(text);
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
