// ICalUidMapT: the operations of the calendar table T_CAL_UID_MAP_NEW (local item EntryID <-> event
// ItemUID), in their fixed order (the GUI's calendar sync calls them on the calendar database object).
#pragma once

#include "Public/inc/Database/NameValueRow.h"

#include <string>

class ICalUidMapT
{
public:
    virtual bool CreateTable() = 0;
    virtual bool InsertCalUidMapTable(const tagNameValueRow& row) = 0;
    virtual bool SelectItemUid(tagNameValueRow& row) = 0;
    virtual bool SelectEntryId(tagNameValueRow& row) = 0;
    virtual bool DeleteByEntryId(const std::string& entryId) = 0;
    virtual bool DeleteByItemUid(const tagNameValueRow& row) = 0;
    virtual bool ClearCalUidMapTable() = 0;
    virtual int CountCalUidMapTable() = 0;
    virtual ~ICalUidMapT() = default;
};
