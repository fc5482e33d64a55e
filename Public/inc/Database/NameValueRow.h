// tagNameValueRow: a name and a value, the row of T_CONFIG (CONFIG_NAME, CONFIG_VALUE), of T_ACCOUNT
// (ACCOUNT, PASSWORD) and of the calendar's uid map (EntryID, ItemUID).
#pragma once

#include <string>

struct tagNameValueRow
{
    std::string strName;
    std::string strValue;
};
