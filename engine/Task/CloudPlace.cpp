// Where the cloud holds an item against the sync base (CloudPlace.h).
#include "engine/Task/CloudPlace.h"

#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"

std::string SyncedFolderPath(const std::string& folderId, const std::string& relPath)
{
    // The first component of the path is the binding folder's id: for "/F12/a/b.txt" rootEnd is 4,
    // the id compared is "F12" and the binding's own folder comes back as "/F12/".
    const size_t rootEnd = relPath.find('/', 1);
    if (relPath.size() < 2 || rootEnd == std::string::npos)
        return {};
    if (folderId == relPath.substr(1, rootEnd - 1))
        return relPath.substr(0, rootEnd + 1);
    CUserDB* db = OpenUserDB();
    tagBaseRow folder;
    folder.FILE_ID = folderId;
    if (!db || !db->CBaseT::SelectByFileId(folder) || folder.BASE_TYPE != "D" || folder.BASE_NAME.empty())
        return {};
    return folder.BASE_RELPATH + folder.BASE_NAME + "/";
}

bool CloudHoldsFileInOtherFolder(const tagBaseRow& base, const tagRemoteRow& remote)
{
    if (base.BASE_TYPE != "F" || remote.TOMBSTONED == "1" || base.BASE_PARENTID.empty() ||
        remote.REMOTE_PARENTID.empty() || base.BASE_PARENTID == remote.REMOTE_PARENTID ||
        base.BASE_RELPATH == remote.REMOTE_PATH)
        return false;
    // The parent ids differ by now, but the move counts only if the new parent stands here where
    // the cloud has it; an unknown parent gives an empty path, which matches no real place.
    return SyncedFolderPath(remote.REMOTE_PARENTID, base.BASE_RELPATH + base.BASE_NAME) == remote.REMOTE_PATH;
}
