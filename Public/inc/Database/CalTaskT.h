// CCalTaskT: the calendar table T_CAL_TASK, the pending calendar changes, one per event UID (direction,
// action and status are the GUI's calendar sync's codes). A base of the calendar database object, on
// that object's connection.
#pragma once

#include "Public/inc/Database/ICalTaskT.h"
#include "Public/inc/Database/SqliteTool.h"

class CCalTaskT : public ICalTaskT, public virtual CSqliteTool
{
public:
    // True when the table was just created.
    bool CreateTable() override;
    // Fails when the UID exists.
    bool InsertCalTaskTable(const tagCalTaskRow& row) override;
    bool SelectCalTaskTable(std::vector<tagCalTaskRow>& rows) override;
    // Fills ETAG, SYNDIR, ACTION and STATUS of the row's UID; false, the row untouched, without one.
    bool SelectCalTaskByUid(tagCalTaskRow& row) override;
    bool UpdateCalTaskTable(const tagCalTaskRow& row) override;
    bool DeleteCalTaskTable(const std::string& uid) override;
    bool ClearCalTaskTable() override;
    // 0 also when the statement fails.
    int CountCalTaskTable() override;
    ~CCalTaskT() override = default;
};
