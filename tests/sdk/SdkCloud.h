// Fixture of the SDK's integration tests: a local cloud with the demo account, the client's
// sdkconfig.ini pointed at it (ClientCloudTest), and the facade started and signed in the way the
// programs do it: init (log folder, login type 0, configuration folder), then SetTokenInfo with a token
// the cloud issued. The disk is shaped through the cloud's control routes (CDiskShaper). Every test
// ends by searching every log, the cloud's included, for the token and any session id it remembered.
#pragma once

#include "sdk/KestrelSdk.h"
#include "support/ClientCloud.h"
#include "support/DiskShaper.h"

#include "inc/server/src/Aas.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sdktest {

class SdkCloudTest : public servertest::ClientCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClientCloudTest::SetUp());
        ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
        m_token = m_cloud.IssueToken();
        ASSERT_FALSE(m_token.empty());
        servertest::RememberSecret(m_token);
        ASSERT_EQ(SetTokenInfo(Account(), m_token, "PC-SDK-1"), 0);
    }

    void TearDown() override
    {
        // An app session of this test must not reach the next test's cloud.
        CAas::SetAppSessionID("");
        ClientCloudTest::TearDown();
    }

    const std::string& Account() const { return m_cloud.Account(); }

    // The listing request of entries first..last of a folder of the demo account.
    tagGetDiskParam PageParam(const std::string& folder, int first = 1, int last = 1000) const
    {
        return servertest::CDiskShaper::PageParam(Account(), folder, first, last);
    }

    // The names in a folder of the demo account (or of account), folders and files alike, read with SyncLs
    // as the signed-in caller.
    std::set<std::string> Names(const std::string& folder, const std::string& account = {})
    {
        tagGetDiskRet ret;
        EXPECT_EQ(
            SyncLs(servertest::CDiskShaper::PageParam(account.empty() ? Account() : account, folder, 1, 1000),
                   ret),
            0);
        return servertest::CDiskShaper::Names(ret);
    }

    std::vector<std::string> MakeFolders(const std::string& parent, const std::vector<std::string>& names,
                                         const std::string& fixedId = {})
    {
        return m_disk.MakeFolders(Account(), parent, names, fixedId);
    }
    std::string MakeFolder(const std::string& parent, const std::string& name,
                           const std::string& fixedId = {})
    {
        const std::vector<std::string> ids = MakeFolders(parent, {name}, fixedId);
        return ids.empty() ? std::string() : ids[0];
    }
    std::vector<std::string> PutFiles(const std::string& folder, const std::vector<std::string>& names)
    {
        return m_disk.MakeFiles(Account(), folder, names);
    }

    std::string m_token;
    servertest::CDiskShaper m_disk{m_cloud};
};

} // namespace sdktest
