// ICalSynRecT: the operations of the calendar table T_CAL_SYNREC, in their fixed order (the GUI's
// calendar sync and the UI database object call them on the calendar database object).
#pragma once

#include "Public/inc/Database/CalSynRecRow.h"

#include <vector>

class ICalSynRecT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertCalSynRecTable(const tagCalSynRecRow& row) = 0;
    virtual bool SelectCalSynRecTable(std::vector<tagCalSynRecRow>& rows) = 0;
    virtual bool ClearCalSynRecTable() = 0;
    virtual int CountCalSynRecTable() = 0;
    virtual ~ICalSynRecT() = default;
};
