// CCalRemoteT: the calendar table T_CAL_REMOTE, the cloud calendar's events as the GUI's calendar sync
// last saw them, by event UID. A base of the calendar database object, on that object's connection.
#pragma once

#include "Public/inc/Database/ICalRemoteT.h"
#include "Public/inc/Database/SqliteTool.h"

class CCalRemoteT : public ICalRemoteT, public virtual CSqliteTool
{
public:
    // True when the table was just created.
    bool CreateTable() override;
    // All rows or none, in one transaction with one prepared statement: a UID already in the table
    // (or twice in the batch) fails the batch, which is rolled back, so the shared connection is never
    // left inside it. An empty batch succeeds.
    bool InsertCalRemoteTable(const std::vector<tagCalRemoteRow>& rows) override;
    bool SelectCalRemoteTable(std::vector<tagCalRemoteRow>& rows) override;
    // Fills ETAG and STATUS of the row's UID; false, the row untouched, without one.
    bool SelectCalRemoteByUid(tagCalRemoteRow& row) override;
    bool UpdateCalRemoteTable(const tagCalRemoteRow& row) override;
    bool DeleteCalRemoteTable(const std::string& uid) override;
    bool ClearCalRemoteTable() override;
    // 0 also when the statement fails.
    int CountCalRemoteTable() override;
    ~CCalRemoteT() override = default;
};
