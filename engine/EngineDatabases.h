// The engine's four process-wide database objects. Engine start-up creates them with CDatabaseFactory
// (CLoginDB, CUserDB, CCalDB, CAccountDB, in this order) and stores them here before any other thread
// runs; they stay until the process ends. The UI database object and the engine's threads reach them
// here. A null pointer means that object's creation failed; an object that exists but is not open
// fails every statement.
#pragma once

class CLoginDB;
class CUserDB;
class CCalDB;
class CAccountDB;

struct tagEngineDatabases
{
    CLoginDB* pLoginDB = nullptr;     // tansy.db: accounts that signed in
    CUserDB* pUserDB = nullptr;       // user.db of the signed-in account
    CCalDB* pCalDB = nullptr;         // cal.db of the signed-in account
    CAccountDB* pAccountDB = nullptr; // account.db: remembered passwords
};

tagEngineDatabases& EngineDatabases();

// The signed-in account's user database when it is open, else null.
CUserDB* OpenUserDB();
