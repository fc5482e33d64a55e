// ICalLocalT: the operations of the calendar table T_CAL_LOCAL, in their fixed order (the GUI's
// calendar sync calls them through this declaration on the calendar database object).
#pragma once

#include "Public/inc/Database/CalLocalRow.h"

#include <string>
#include <vector>

class ICalLocalT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertCalLocalTable(const tagCalLocalRow& row) = 0;
    virtual bool SelectCalLocalTable(std::vector<tagCalLocalRow>& rows) = 0;
    virtual bool SelectCalLocalByUid(tagCalLocalRow& row) = 0;
    virtual bool UpdateCalLocalTable(const tagCalLocalRow& row) = 0;
    virtual bool DeleteCalLocalTable(const std::string& uid) = 0;
    virtual bool ClearCalLocalTable() = 0;
    virtual int CountCalLocalTable() = 0;
    virtual ~ICalLocalT() = default;
};
