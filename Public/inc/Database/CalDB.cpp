// The calendar database: opening it.
#include "Public/inc/Database/CalDB.h"

#include "Public/inc/Database/JournalMode.h"

// Opens the calendar database, asks for WAL journalling, then creates the tables of six bases;
// once the open succeeds, later steps cannot change the result.
bool CCalDB::InitDatabase(const std::string& utf8Path)
{
    if (!OpenDatabase(utf8Path))
        return false;
    SetWalJournalMode(*this, "Public/inc/Database/CalDB", "CCalDB::InitDatabase");
    CCalLocalT::CreateTable();
    CCalRemoteT::CreateTable();
    CCalSynRecT::CreateTable();
    CCalTaskT::CreateTable();
    CCalUidMapT::CreateTable();
    CConfigT::CreateTable();
    return true;
}
