// The installed clients. Rows are looked at in table order; the group prints them by name.
#include "GetLocalAppInfo.h"

#include "platform/core/Folders.h"

#include <sys/stat.h>

// Tells which cloud-disk clients are present by testing fixed install folders. Collect walks the
// rows given to the constructor, ReadClientEntry looks for each row's folders below the
// collector's root, and a hit goes into the map through the base class's Put. Only a folder's
// existence is tested, so one left behind by a removed client still counts.
const std::vector<InstalledClient> g_installedClients = {
    {u"Weiyun", {"/opt/weiyun", "~/.weiyun"}},
    {u"klive", {"/opt/kuaipan", "/opt/klive"}},
    {u"百度云", {"/opt/baidunetdisk", "/usr/lib/baidunetdisk"}},
    {u"360云盘（网盘版）", {"/opt/360yunpan"}},
    {u"115网盘云备份", {"/opt/115pc", "/usr/local/115pc"}},
    {u"Dropbox", {"~/.dropbox-dist", "/opt/dropbox"}},
};

CGetLocalAppInfo::CGetLocalAppInfo(std::string root, std::vector<InstalledClient> clients)
    : CGetLocalBaseInfo(std::move(root)), m_clients(std::move(clients))
{
}

std::string CGetLocalAppInfo::ReadClientEntry(const InstalledClient& client) const
{
    for (const std::string& path : client.installPaths) {
        const std::string folder =
            path.rfind("~/", 0) == 0 ? plat::Folders::Join(plat::Folders::HomeDir(), path.substr(2)) : path;
        struct stat st
        {
        };
        // stat follows symbolic links, so a link to a folder counts too; the path returned leaves
        // out the root.
        if (stat(Under(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return folder;
    }
    return {};
}

int CGetLocalAppInfo::Collect(InfoGroupMap& map) const
{
    for (const InstalledClient& client : m_clients)
        if (const std::string folder = ReadClientEntry(client); !folder.empty())
            Put(map, u"安装的竞品", client.displayName, folder);
    return 0;
}
