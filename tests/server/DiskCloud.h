// Fixture of the cloud-disk integration tests of the listings, the folder changes and the file class:
// a local cloud with its demo account, the client signed in to it by the hand-over (SignedInCloudTest;
// CAas::SetTokenInfo re-initialises every server class, CICatalog and CIContent among them), and the
// control routes that shape a disk without the client (CDiskShaper: folders, files and file versions of
// any account) and show which changes raised push events. Every test ends by searching the library's
// logs and the local cloud's log for the session tokens.
#pragma once

#include "support/DiskShaper.h"
#include "support/SignedInCloud.h"

#include "inc/server/src/ICatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace servertest {

class DiskCloudTest : public SignedInCloudTest
{
protected:
    const std::string& Account() const { return m_cloud.Account(); }

    // Folders and files of an account (the demo account when empty); a file name that exists gets a
    // new version.
    std::vector<std::string> MakeFolders(const std::string& parent, const std::vector<std::string>& names,
                                         const std::string& fixedId = {}, const std::string& account = {})
    {
        return m_disk.MakeFolders(Owner(account), parent, names, fixedId);
    }
    std::string MakeFolder(const std::string& parent, const std::string& name,
                           const std::string& fixedId = {}, const std::string& account = {})
    {
        return First(MakeFolders(parent, {name}, fixedId, account));
    }
    std::vector<std::string> PutFiles(const std::string& folder, const std::vector<std::string>& names,
                                      const std::string& data = "x", const std::string& account = {})
    {
        return m_disk.MakeFiles(Owner(account), folder, names, data);
    }
    std::string PutFile(const std::string& folder, const std::string& name, const std::string& data = "x")
    {
        return First(PutFiles(folder, {name}, data));
    }
    void DeleteFile(const std::string& contentId) { m_disk.DeleteFile(Account(), contentId); }

    // The ids of the demo account's items whose changes were published (raised push events) so far,
    // one per change, oldest first.
    std::vector<std::string> Published() { return m_disk.Published(Account()); }
    // How many published changes the item has.
    long PublishedCount(const std::string& id)
    {
        const std::vector<std::string> ids = Published();
        return static_cast<long>(std::count(ids.begin(), ids.end(), id));
    }

    // One blocking page of a folder's entries: names of its folders and files.
    std::set<std::string> Names(const std::string& folder, int* result = nullptr)
    {
        tagGetDiskRet ret;
        const int rc = CICatalog::GetDisk(PageParam(folder, 1, 1000), ret, nullptr, nullptr);
        if (result) {
            *result = rc;
        } else {
            EXPECT_EQ(rc, 0);
        }
        return CDiskShaper::Names(ret);
    }

    // One blocking page of a folder (up to 1000 entries).
    tagGetDiskRet Page(const std::string& folder)
    {
        tagGetDiskRet ret;
        EXPECT_EQ(CICatalog::GetDisk(PageParam(folder, 1, 1000), ret, nullptr, nullptr), 0);
        return ret;
    }

    // The listing request of entries first..last of a folder of the demo account.
    tagGetDiskParam PageParam(const std::string& folder, int first, int last) const
    {
        return CDiskShaper::PageParam(Account(), folder, first, last);
    }

    CDiskShaper m_disk{m_cloud};

private:
    const std::string& Owner(const std::string& account) const
    {
        return account.empty() ? Account() : account;
    }
    static std::string First(const std::vector<std::string>& ids)
    {
        return ids.empty() ? std::string() : ids[0];
    }
};

} // namespace servertest
