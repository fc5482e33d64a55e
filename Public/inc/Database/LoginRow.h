// tagLoginRow: one row of T_LOGIN, an account that signed in on this machine.
#pragma once

#include <string>

struct tagLoginRow
{
    std::string ACCOUNT;
    std::string LOGIN_TIME; // local time "YYYY-MM-DD hh:mm:ss", so that text order is time order
    std::string SYNC_DIR;   // the account's "SYNC_DIR" setting at that login
    int REM_PSW = 1;        // 1: the password is remembered
};
