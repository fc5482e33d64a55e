// CCalDB: the calendar database "cal.db" of one account, beside its user.db. The engine creates the
// object at start-up (CDatabaseFactory), opens the signed-in account's file with the user environment
// and hands the object to the GUI, whose calendar sync works on the six tables through their
// interfaces; the UI database object lists and clears the sync runs.
//
// The order of the bases is an interface with the GUI, which reaches each table as that base of the
// object: do not reorder them. All six share the object's one connection.
#pragma once

#include "Public/inc/Database/CalLocalT.h"
#include "Public/inc/Database/CalRemoteT.h"
#include "Public/inc/Database/CalSynRecT.h"
#include "Public/inc/Database/CalTaskT.h"
#include "Public/inc/Database/CalUidMapT.h"
#include "Public/inc/Database/ConfigT.h"

#include <string>

class CCalDB : public CCalLocalT,
               public CCalRemoteT,
               public CCalSynRecT,
               public CCalTaskT,
               public CCalUidMapT,
               public CConfigT
{
public:
    ~CCalDB() override = default;

    // Opens the object on the file (UTF-8 name), creating it when missing: a connection already open is
    // closed first (when it cannot be, false and the object stays on it), the file is switched to the
    // write-ahead log and the six tables are created where missing (T_CAL_UID_MAP of the earlier
    // layout is dropped). False only when closing or opening fails. The file keeps SQLite's default
    // synchronous setting (FULL): the calendar writes little, and every commit is then on disk.
    bool InitDatabase(const std::string& utf8Path);
};
