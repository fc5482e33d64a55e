// IConfigT: the operations of the configuration table T_CONFIG, in their fixed order (the GUI calls
// them on the user and the calendar database objects).
#pragma once

#include "Public/inc/Database/NameValueRow.h"

#include <vector>

class IConfigT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertConfigTable(const tagNameValueRow& row) = 0;
    virtual bool UpdateConfigTable(const tagNameValueRow& row) = 0;
    virtual bool SelectConfigTable(tagNameValueRow& row) = 0;
    virtual bool SelectAllConfigTable(std::vector<tagNameValueRow>& rows) = 0;
    virtual ~IConfigT() = default;
};
