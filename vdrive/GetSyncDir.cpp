/*
 * Turns the registry's string values into a map of the sync folders that exist on disk at the time
 * of the read. A reload empties the map and walks the values by index; a value must be text, name
 * an existing path and pass the filter before it is stored under its value name. Callers get a
 * pointer to the object's own map, so a later reload changes what an earlier caller still holds.
 */
#include "GetSyncDir.h"

#include "Logger/FuncTrace.h"
#include "platform/core/TextCodec.h"
#include "platform/registry/RegKey.h"

#include <unistd.h>

namespace {

constexpr char kSyncDirValuesKey[] = "Software\\Quorlane\\Tansy\\SyncDir";

} // namespace

const SyncDirMap* CGetSyncDir::GetSycnDirsResult(bool reload, const std::u16string& filter)
{
    if (!reload)
        return &m_dirs;
    m_dirs.clear();
    return GetSycnDirs_(filter) ? &m_dirs : nullptr;
}

bool CGetSyncDir::GetSycnDirs_(const std::u16string& filter)
{
    XLOG_FUNC_TRACE("CGetSyncDir::GetSycnDirs_");
    plat::RegKey key;
    if (key.Open(plat::RegHive::CurrentUser, kSyncDirValuesKey) != plat::kErrorSuccess)
        return false;
    uint32_t values = 0;
    if (key.QueryInfo(nullptr, &values) != plat::kErrorSuccess)
        return false;
    // An EnumValue that fails ends the whole read with false, while a value that merely does not
    // fit is skipped and the walk goes on.
    for (uint32_t index = 0; index < values; ++index) {
        std::string name;
        uint32_t type = 0;
        if (key.EnumValue(index, name, &type) != plat::kErrorSuccess)
            return false;
        std::string data;
        // A value that is no text names no folder.
        if ((type != plat::kRegSz && type != plat::kRegExpandSz) ||
            key.QueryString(name, data) != plat::kErrorSuccess)
            continue;
        const std::u16string path = plat::TextCodec::Utf8ToUtf16(data);
        if (!CheckFileIsExist(path))
            continue;
        const std::u16string valueName = plat::TextCodec::Utf8ToUtf16(name);
        if (!filter.empty() && !CompareFilter(filter, valueName))
            continue;
        m_dirs[valueName] = SyncDirEntry{valueName, path, FolderNameOf(path)};
    }
    return true;
}

bool CGetSyncDir::CompareFilter(const std::u16string& filter, const std::u16string& name)
{
    // With filter "123" a name must be 3 + 20 = 23 characters long and begin with "123". A name
    // made of "1234" and a catalog id has 24, so the length test already refuses it.
    return name.size() == filter.size() + kCatalogIdChars && name.compare(0, filter.size(), filter) == 0;
}

bool CGetSyncDir::CheckFileIsExist(const std::u16string& path)
{
    return !path.empty() && access(plat::TextCodec::Utf16ToUtf8(path).c_str(), F_OK) == 0;
}

std::u16string CGetSyncDir::FolderNameOf(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    // "/home/a/Docs" gives "Docs"; a path that ends in "/" gives an empty name.
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}
