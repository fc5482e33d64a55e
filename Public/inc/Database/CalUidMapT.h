// CCalUidMapT: the calendar table T_CAL_UID_MAP_NEW, pairs of a local calendar item's EntryID and its
// event's ItemUID (a tagNameValueRow: name = EntryID, value = ItemUID). A base of the calendar database
// object, on that object's connection.
#pragma once

#include "Public/inc/Database/ICalUidMapT.h"
#include "Public/inc/Database/SqliteTool.h"

class CCalUidMapT : public ICalUidMapT, public virtual CSqliteTool
{
public:
    // Drops the table of the earlier layout, T_CAL_UID_MAP (its pairs are not carried over: the
    // calendar sync pairs the items again), and creates T_CAL_UID_MAP_NEW when missing. Always true.
    bool CreateTable() override;
    // Fails when the EntryID exists.
    bool InsertCalUidMapTable(const tagNameValueRow& row) override;
    // The ItemUID of the row's EntryID; false, the row untouched, without one.
    bool SelectItemUid(tagNameValueRow& row) override;
    // The EntryID of the row's ItemUID; when several rows carry it, the last one read wins.
    bool SelectEntryId(tagNameValueRow& row) override;
    bool DeleteByEntryId(const std::string& entryId) override;
    bool DeleteByItemUid(const tagNameValueRow& row) override;
    bool ClearCalUidMapTable() override;
    // 0 also when the statement fails.
    int CountCalUidMapTable() override;
    ~CCalUidMapT() override = default;
};
