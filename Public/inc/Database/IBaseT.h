// IBaseT: the operations of the sync base table T_SYNC_BASE, in their fixed order.
#pragma once

#include "Public/inc/Database/BaseRow.h"

#include <string>
#include <vector>

// Pure interface to the rows of one table, addressed by file ID, by path and name, or by path
// alone; const row arguments are input, the others can be written by the call.
class IBaseT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertBaseTable(const tagBaseRow& row) = 0;
    virtual bool SelectByFileId(tagBaseRow& row) = 0;
    virtual bool SelectAllBaseTable(std::vector<tagBaseRow>& rows) = 0;
    virtual bool UpdateBaseTable(const tagBaseRow& row) = 0;
    virtual bool DeleteBaseTable(const tagBaseRow& row) = 0;
    virtual bool ClearBaseTable() = 0;
    virtual bool DeleteBaseTableByPathAndName(const tagBaseRow& row) = 0;
    // The destructor takes part in the fixed order: the methods declared after it keep their
    // places only while it stays here.
    virtual ~IBaseT() = default;
    virtual bool UpdateBaseTableByPathAndName(const tagBaseRow& row) = 0;
    virtual bool SelectByPathAndName(tagBaseRow& row) = 0;
    virtual bool SelectDirsByPathLike(const std::string& path, std::vector<tagBaseRow>& rows) = 0;
    virtual bool SelectFilesByPathLike(const std::string& path, std::vector<tagBaseRow>& rows) = 0;
    virtual bool CountByPath(const std::string& path, int& count) = 0;
};
