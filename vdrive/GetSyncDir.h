// CGetSyncDir: the user's sync folders as the program keeps them, one string value per folder under
// HKCU "Software\Quorlane\Tansy\SyncDir" (value name: the folder's cloud catalog, "<user id><catalog
// id>"; data: the local folder's full path). The sync disk's enumerator and view read them through
// CCloudSyncDirQuickLink_ (CloudSyncDirQuickLink_.h). Plain object of its owner's thread; no lock.
#pragma once

#include <map>
#include <string>

struct SyncDirEntry
{
    std::u16string name;       // the value name
    std::u16string path;       // the local folder
    std::u16string folderName; // the path after its last '/' (the whole path without one)
};

// Ordered by value name, compared by UTF-16 code unit.
using SyncDirMap = std::map<std::u16string, SyncDirEntry>;

class CGetSyncDir
{
public:
    // The catalog id that follows the user id in a value name: the cloud's catalog ids are 20
    // characters.
    static constexpr size_t kCatalogIdChars = 20;

    // With reload: the map filled again (GetSycnDirs_); null when that fails (the key is missing or
    // unreadable). Without: the map as it is. The object owns the map.
    const SyncDirMap* GetSycnDirsResult(bool reload, const std::u16string& filter);
    // Fills the map from the registry: the values whose data names an existing file or folder and
    // whose name passes the filter (an empty filter passes every name). False when the key cannot be
    // read; the entries read before a failure stay.
    bool GetSycnDirs_(const std::u16string& filter);
    // A value name belongs to the user filter names: the user id followed by exactly one catalog id.
    // A plain prefix would hand user "123" the folders of user "1234".
    static bool CompareFilter(const std::u16string& filter, const std::u16string& name);
    static bool CheckFileIsExist(const std::u16string& path);
    static std::u16string FolderNameOf(const std::u16string& path);

protected:
    SyncDirMap m_dirs;
};
