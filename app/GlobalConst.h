// Names and values the program's windows share: the engine's setting names (ConfigKeys.h), the names
// the program shares with the other deliverables (UntilsConst.h: named objects, endpoint classes, the
// registry key, "Update.ini"), the program's version text and a fixed text of the share links.
#pragma once

#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Untils/UntilsConst.h"

#include <string>

// A line break as the share texts carry it in a link.
inline constexpr wchar_t ENCODED_LINE_BREAK[] = L"%0a%0d";

// The program's version text, "1.0.0.1" until the start-up has read the build's version into it.
extern std::wstring g_strVersion;
