// IDatabase: the interface through which the GUI program reads and writes the engine's databases
// (logins, passwords, task lists, settings, bindings, item states, calendar sync runs). The engine hands
// out its one implementation, CUIDdatabase. The GUI calls the operations by their position, so their
// order is an interface between the engine and the GUI: never reorder, insert or remove one.
#pragma once

#include "Public/inc/Database/CalSynRecRow.h"
#include "Public/inc/Database/LocalRow.h"
#include "Public/inc/Database/LoginRow.h"
#include "Public/inc/Database/SyncDirRow.h"
#include "Public/inc/Database/TaskTableRow.h"

#include <map>
#include <string>
#include <vector>

class IDatabase
{
public:
    virtual bool GetLoginRecords(std::vector<tagLoginRow>& rows) = 0;
    virtual bool GetAccountPassword(const std::string& account, std::string& password) = 0;
    virtual bool SaveLoginAccount(const std::string& account, const std::string& password,
                                  bool saveLogin) = 0;
    virtual bool GetUnfinishedTasks(std::vector<tagTaskTableRow>& rows) = 0;
    virtual bool GetFinishedTasks(std::vector<tagTaskTableRow>& rows) = 0;
    virtual bool GetFailedTasks(std::vector<tagTaskTableRow>& rows) = 0;
    virtual bool GetConfigValue(const std::string& name, std::string& value) = 0;
    virtual bool SetConfigValue(const std::string& name, const std::string& value) = 0;
    virtual bool GetRemoteIdByLocalPath(const std::string& localPath, std::string& remoteId) = 0;
    virtual bool GetRecentTasks(std::vector<tagTaskTableRow>& rows) = 0;
    virtual bool ClearSyncData() = 0;
    virtual bool ClearSyncDirMap() = 0;
    virtual int GetItemSyncState(const std::string& localPath) = 0;
    virtual bool LoadLocalItems(std::map<std::string, tagLocalRow>& items) = 0;
    virtual bool LoadLocalItemsOfDirs(std::map<std::string, tagLocalRow>& items,
                                      const std::vector<tagSyncDirRow>& bindings) = 0;
    virtual bool GetAllLogins(std::map<std::string, tagLoginRow>& logins) = 0;
    virtual bool Reserved16(std::string unused) = 0;
    virtual std::string RemoteToLocalPath(const std::string& remotePath) = 0;
    virtual bool GetSyncDirMaps(std::vector<tagSyncDirRow>& bindings) = 0;
    virtual bool SaveSyncDirMap(const std::string& localPath, const std::string& remoteId,
                                const std::string& token) = 0;
    virtual bool DeleteSyncDirMap(const std::string& localPath) = 0;
    virtual bool SetShareStatus(tagLocalRow row) = 0;
    virtual bool GetAllAccountsSyncDirs(std::vector<tagSyncDirRow>& bindings) = 0;
    virtual int GetUnfinishedTaskCount(const std::string& root) = 0;
    virtual bool ClearCalSyncRecords() = 0;
    virtual bool GetCalSyncRecords(std::vector<tagCalSynRecRow>& rows) = 0;
    virtual ~IDatabase() = default;
};
