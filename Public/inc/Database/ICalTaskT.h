// ICalTaskT: the operations of the calendar table T_CAL_TASK, in their fixed order (the GUI's calendar
// sync calls them through this declaration on the calendar database object).
#pragma once

#include "Public/inc/Database/CalTaskRow.h"

#include <string>
#include <vector>

class ICalTaskT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertCalTaskTable(const tagCalTaskRow& row) = 0;
    virtual bool SelectCalTaskTable(std::vector<tagCalTaskRow>& rows) = 0;
    virtual bool SelectCalTaskByUid(tagCalTaskRow& row) = 0;
    virtual bool UpdateCalTaskTable(const tagCalTaskRow& row) = 0;
    virtual bool DeleteCalTaskTable(const std::string& uid) = 0;
    virtual bool ClearCalTaskTable() = 0;
    virtual int CountCalTaskTable() = 0;
    virtual ~ICalTaskT() = default;
};
