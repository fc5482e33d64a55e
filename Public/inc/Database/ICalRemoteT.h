// ICalRemoteT: the operations of the calendar table T_CAL_REMOTE, in their fixed order (the GUI's
// calendar sync calls them through this declaration on the calendar database object).
#pragma once

#include "Public/inc/Database/CalRemoteRow.h"

#include <string>
#include <vector>

class ICalRemoteT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertCalRemoteTable(const std::vector<tagCalRemoteRow>& rows) = 0;
    virtual bool SelectCalRemoteTable(std::vector<tagCalRemoteRow>& rows) = 0;
    virtual bool SelectCalRemoteByUid(tagCalRemoteRow& row) = 0;
    virtual bool UpdateCalRemoteTable(const tagCalRemoteRow& row) = 0;
    virtual bool DeleteCalRemoteTable(const std::string& uid) = 0;
    virtual bool ClearCalRemoteTable() = 0;
    virtual int CountCalRemoteTable() = 0;
    virtual ~ICalRemoteT() = default;
};
