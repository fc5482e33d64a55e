// IRemoteT: the operations of the remote item table T_SYNC_REMOTE, in their fixed order (the GUI calls
// SelectByNameAndPath through this declaration on the user database object).
#pragma once

#include "Public/inc/Database/RemoteRow.h"

#include <string>
#include <vector>

// Gives callers the remote side of the item state without its SQL. Lookups pass a mutable row, so
// key and result can share one record, while inserts, updates and row deletes take it const. The
// delete-flag calls work from a bare id string instead of a row.
class IRemoteT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertRemoteTable(const tagRemoteRow& row) = 0;
    virtual bool SelectByRemoteId(tagRemoteRow& row) = 0;
    virtual bool SelectAllRemoteTable(std::vector<tagRemoteRow>& rows) = 0;
    virtual bool UpdateRemoteTable(const tagRemoteRow& row) = 0;
    virtual bool SelectByNameAndPath(tagRemoteRow& row) = 0;
    virtual bool DeleteRemoteTable(const tagRemoteRow& row) = 0;
    virtual bool ClearRemoteTable() = 0;
    virtual bool SelectByMd5(tagRemoteRow& row) = 0;
    virtual ~IRemoteT() = default;
    virtual bool UpdateRemoteTableByPathAndName(const tagRemoteRow& row) = 0;
    virtual bool DeleteRemoteTableByIdAndEtag(const tagRemoteRow& row) = 0;
    virtual bool DeleteRemoteTableByIdAndTombstoned(const tagRemoteRow& row) = 0;
    virtual bool ResetDelFlag(const std::string& remoteId) = 0;
    virtual bool SetDelFlag(const std::string& remoteId) = 0;
    virtual bool DeleteDelFlag(const std::string& remoteId) = 0;
    virtual bool SelectByPathLike(std::vector<tagRemoteRow>& rows, const std::string& path) = 0;
    // The id comes first and the output list second, the reverse of SelectByPathLike; the types
    // differ, so swapped arguments do not compile.
    virtual bool SelectDelFlagByPath(const std::string& remoteId, std::vector<tagRemoteRow>& rows) = 0;
};
