// The login database: opening it.
#include "Public/inc/Database/LoginDB.h"

bool CLoginDB::InitDatabase(const std::string& utf8Path)
{
    if (!OpenDatabase(utf8Path))
        return false;
    CreateTable();
    return true;
}
