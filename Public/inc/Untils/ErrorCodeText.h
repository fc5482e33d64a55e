// The texts the windows show for the server API's result codes and a few negative SDK codes: one map
// for the folder, file, share, upload and download requests, one for the account server's requests of
// the login window, both completed by a small table of common codes. Texts are UTF-8.
//
// A nine-digit server code is found by its last five digits (the remainder keeps the code's sign) once
// the exact code is not a key; every stored key lies within -99999..99999. Lookups may come from any
// thread; InitErrorCodeText runs once at start-up before the first of them.
#pragma once

#include <string>

// Fills both maps when either is still empty; entries already present stay.
void InitErrorCodeText();
// The general map's text for the code, "系统异常,请稍后重试" when it knows none (also before
// InitErrorCodeText).
std::string GetErrorCodeText(int code);
// The same over the login map.
std::string GetLoginErrorCodeText(int code);
// True when the login map has a text of its own for the code (not the default text).
bool HasLoginErrorCodeText(int code);
