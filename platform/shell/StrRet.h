// Reading a folder's STRRET display name. STRRET_WSTR texts are freed here, as the system's readers do.
#pragma once

#include "platform/shell/ItemIdList.h"

#include <string>

// Copies the name into buffer (at most size - 1 units and a terminator); E_INVALIDARG for a null
// buffer, E_FAIL for an unknown kind or an offset outside the item.
HRESULT StrRetToBufW(STRRET* name, PCUITEMID_CHILD pidl, LPWSTR buffer, UINT size);
// The name as a string; the same failures.
HRESULT StrRetToString(STRRET* name, PCUITEMID_CHILD pidl, std::u16string& out);
// A copy of text from the task allocator (for GetInfoTip and STRRET_WSTR); null when memory runs out.
LPWSTR SHStrDupW(std::u16string_view text);
