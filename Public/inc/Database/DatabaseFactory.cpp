// The database factory: one new object per database class.
#include "Public/inc/Database/DatabaseFactory.h"

#include "Public/inc/Database/AccountDB.h"
#include "Public/inc/Database/CalDB.h"
#include "Public/inc/Database/LoginDB.h"
#include "Public/inc/Database/UserDB.h"

// Compares exact types, so a class derived from one of the four yields null. The objects leave as
// their base CSqliteTool, from which the typed overload gets back with dynamic_cast.
std::unique_ptr<CSqliteTool> CDatabaseFactory::CreateDB(const std::type_info& type)
{
    if (type == typeid(CLoginDB))
        return std::make_unique<CLoginDB>();
    if (type == typeid(CUserDB))
        return std::make_unique<CUserDB>();
    if (type == typeid(CCalDB))
        return std::make_unique<CCalDB>();
    if (type == typeid(CAccountDB))
        return std::make_unique<CAccountDB>();
    return nullptr;
}
