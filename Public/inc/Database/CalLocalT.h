// CCalLocalT: the calendar table T_CAL_LOCAL, the local calendar's events as the GUI's calendar sync
// last saw them, by event UID. A base of the calendar database object, on that object's connection.
#pragma once

#include "Public/inc/Database/ICalLocalT.h"
#include "Public/inc/Database/SqliteTool.h"

class CCalLocalT : public ICalLocalT, public virtual CSqliteTool
{
public:
    // True when the table was just created.
    bool CreateTable() override;
    // Fails when the UID exists.
    bool InsertCalLocalTable(const tagCalLocalRow& row) override;
    bool SelectCalLocalTable(std::vector<tagCalLocalRow>& rows) override;
    // Fills ETAG, STATUS and LASTMODIFYTIME of the row's UID; false, the row untouched, without one.
    bool SelectCalLocalByUid(tagCalLocalRow& row) override;
    // Keyed on UID; a UID without a row succeeds and changes nothing.
    bool UpdateCalLocalTable(const tagCalLocalRow& row) override;
    bool DeleteCalLocalTable(const std::string& uid) override;
    bool ClearCalLocalTable() override;
    // 0 also when the statement fails.
    int CountCalLocalTable() override;
    ~CCalLocalT() override = default;
};
