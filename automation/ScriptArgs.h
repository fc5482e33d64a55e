// The page's arguments as the SDK's requests take them: strings as narrow text in the system code
// page, numbers as decimal text, and script arrays of IDs as lists of texts.
#pragma once

#include "platform/com/AutoTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace mossel {

// The whole string (a null one is empty) in the system code page.
std::string AnsiText(BSTR text);
// A new string from narrow text in the system code page; null only without memory.
BSTR AnsiToBStr(const std::string& text);
// A path from the page as a native path (UTF-8), up to its first NUL as the system's file calls read it.
std::string PathText(BSTR text);
// Base 10, a minus sign for negative values, no padding.
std::string DecimalText(LONG number);

// A list of IDs from a script array: a one-dimensional SAFEARRAY of VARIANTs, read from the lower to
// the upper bound. A string element is taken as it is, a whole number as its decimal text. Anything
// else (another element type, a value that is not such an array, bounds that cannot be read) gives
// E_INVALIDARG and no IDs.
HRESULT ReadIdList(const VARIANT& list, std::vector<std::string>& ids);

// An [out, retval] number: the value when the caller gave a place for it; S_OK.
HRESULT GiveNumber(LONG* retVal, LONG value);
// An [out, retval] string: a copy of the text (null for an empty one), E_OUTOFMEMORY when it cannot be
// made, E_POINTER without a place for it.
HRESULT GiveText(BSTR* retVal, std::u16string_view text);

} // namespace mossel
