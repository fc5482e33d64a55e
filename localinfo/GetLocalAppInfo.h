// CGetLocalAppInfo: the report's group "安装的竞品", the other vendors' cloud-disk clients installed on
// this machine. Linux keeps no uninstall records, so each client is a row of folders where its Linux
// build installs itself; the first folder of a row that exists reports the client.
#pragma once

#include "GetLocalBaseInfo.h"

#include <vector>

struct InstalledClient
{
    std::u16string displayName;
    // Absolute folders, or "~/..." below the user's home.
    std::vector<std::string> installPaths;
};

// The six clients the report looks for, in the order they are looked for.
extern const std::vector<InstalledClient> g_installedClients;

class CGetLocalAppInfo : public CGetLocalBaseInfo
{
public:
    explicit CGetLocalAppInfo(std::string root = "/",
                              std::vector<InstalledClient> clients = g_installedClients);

    // Key: the client's name, value: the folder found. Returns 0.
    int Collect(InfoGroupMap& map) const;

private:
    // The folder the client is installed in, empty when none of its folders exists.
    std::string ReadClientEntry(const InstalledClient& client) const;

    std::vector<InstalledClient> m_clients;
};
