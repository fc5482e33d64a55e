// The engine's process-wide database objects.
#include "engine/EngineDatabases.h"

#include "Public/inc/Database/UserDB.h"

// Holds the shared database pointers, null until set, and hands out the user database only while
// open.
tagEngineDatabases& EngineDatabases()
{
    static tagEngineDatabases databases;
    return databases;
}

CUserDB* OpenUserDB()
{
    CUserDB* db = EngineDatabases().pUserDB;
    return db && db->IsOpen() ? db : nullptr;
}
