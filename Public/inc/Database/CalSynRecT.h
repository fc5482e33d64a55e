// CCalSynRecT: the calendar table T_CAL_SYNREC, one row per finished calendar sync run. The GUI's
// calendar sync adds a row after each run; the UI database object lists and clears them. A base of the
// calendar database object, on that object's connection.
#pragma once

#include "Public/inc/Database/ICalSynRecT.h"
#include "Public/inc/Database/SqliteTool.h"

class CCalSynRecT : public ICalSynRecT, public virtual CSqliteTool
{
public:
    // True when the table was just created.
    bool CreateTable() override;
    // The table numbers the row; the record's ID is not written.
    bool InsertCalSynRecTable(const tagCalSynRecRow& row) override;
    // Every run in table order, with SYNTIME to SYNTOKEN; each record's ID stays 0.
    bool SelectCalSynRecTable(std::vector<tagCalSynRecRow>& rows) override;
    bool ClearCalSynRecTable() override;
    // 0 also when the statement fails.
    int CountCalSynRecTable() override;
    ~CCalSynRecT() override = default;
};
