// ILoginT: the operations of the login table T_LOGIN, in their fixed order.
#pragma once

#include "Public/inc/Database/LoginRow.h"

#include <map>
#include <string>
#include <vector>

// Keeps the users of the login rows apart from their storage. Updates take a whole row while
// deletion needs only the account string, and reads fill the caller's list or map. Vtable slots
// follow the declaration order.
class ILoginT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertLoginTables(const std::vector<tagLoginRow>& rows) = 0;
    virtual bool InsertLoginTable(const tagLoginRow& row) = 0;
    virtual bool SelectLoginTable(std::vector<tagLoginRow>& rows) = 0;
    virtual bool UpdateLoginTable(const tagLoginRow& row) = 0;
    virtual bool DeleteLoginTable(const std::string& account) = 0;
    virtual bool ClearLoginTable() = 0;
    virtual bool SelectAllLoginTable(std::map<std::string, tagLoginRow>& rows) = 0;
    virtual ~ILoginT() = default;
};
