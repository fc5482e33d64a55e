// IAccountT: the operations of the account table T_ACCOUNT, in their fixed order.
#pragma once

#include "Public/inc/Database/NameValueRow.h"

#include <vector>

class IAccountT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertAccountTable(const tagNameValueRow& row) = 0;
    virtual bool UpdateAccountTable(const tagNameValueRow& row) = 0;
    virtual bool SelectAccountTable(tagNameValueRow& row) = 0;
    virtual bool SelectAllAccountTable(std::vector<tagNameValueRow>& rows) = 0;
    virtual bool ClearAccountTable() = 0;
    virtual bool CountAccountTable(int& count) = 0;
    virtual ~IAccountT() = default;
};
