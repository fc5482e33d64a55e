// The program's shared values that are not constants (GlobalConst.h).
#include "app/GlobalConst.h"

std::wstring g_strVersion = L"1.0.0.1";
