// tagCalSynRecRow: one row of T_CAL_SYNREC, a finished calendar sync run (shown by the GUI through the
// UI database object).
#pragma once

#include <string>

struct tagCalSynRecRow
{
    int ID = 0; // not read back by the list: every listed record keeps 0
    std::string SYNTIME;
    int SYNCOUNT = 0;
    std::string SYNRESULT;
    std::string SYNTOKEN;
};
