// LoginUserInfo: one account as the login window and the session keep it; g_CurUser is the signed-in
// one. Its mobile number keys the account's folder, CurUserNum, push messages and token refresh.
#pragma once

#include <string>

struct LoginUserInfo
{
    std::wstring strLoginName;
    std::wstring strPassID;
    std::wstring strMobileNum;
    std::wstring strPassword; // the stored (enciphered) form, empty when not remembered
    int nRemember = 1;
};

// The signed-in account; written on the GUI thread at sign-in.
extern LoginUserInfo g_CurUser;
