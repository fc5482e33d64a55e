// CConfigT: the configuration table T_CONFIG, settings as pairs of a name (the key, ConfigKeys.h) and a
// text value. A base of the user database object and of the calendar database object, each with its
// own table. Writers store a value by inserting it and, when the name exists, updating it.
#pragma once

#include "Public/inc/Database/IConfigT.h"
#include "Public/inc/Database/SqliteTool.h"

class CConfigT : public IConfigT, public virtual CSqliteTool
{
public:
    // True when the table was just created (the user database then stores its defaults).
    bool CreateTable() override;
    // Fails when the name exists.
    bool InsertConfigTable(const tagNameValueRow& row) override;
    // Succeeds also when the name does not exist (nothing changes).
    bool UpdateConfigTable(const tagNameValueRow& row) override;
    // The value of the row's name; false, and the value untouched, when the name is absent.
    bool SelectConfigTable(tagNameValueRow& row) override;
    bool SelectAllConfigTable(std::vector<tagNameValueRow>& rows) override;
    ~CConfigT() override = default;
};
