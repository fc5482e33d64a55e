// Readers the server classes' parsers share: a child's text, and the repeated entries of a reply
// (catalogInfo, contentInfo, liteContentInfo, ...), each entered, read into a fresh record by the
// class's own reader and appended, so nothing of one entry leaks into the next.
#pragma once

#include "platform/markup/Markup.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Text fields of a record by the names of the children they are read from.
template <class Record>
using FieldList = std::initializer_list<std::pair<const char*, std::string Record::*>>;

// The text of the main element's first child called name, looked up from the first child; "" when
// absent. The child position is left on the child found.
inline std::string ChildText(CMarkup& xml, const char* name)
{
    xml.ResetChildPos();
    return xml.FindChildElem(name) ? xml.GetChildData() : std::string();
}

// The named children of the main element in the order given, into record: a missing child is skipped,
// and each search goes on behind the child found last.
template <class Record> void ReadInOrder(CMarkup& xml, Record& record, FieldList<Record> fields)
{
    for (const auto& [name, field] : fields) {
        if (xml.FindChildElem(name))
            record.*field = xml.GetChildData();
    }
}

// Every child called entry of the main element from the child position on, read by read(xml, record).
template <class Record, class Read>
void ReadEntries(CMarkup& xml, const char* entry, std::vector<Record>& list, Read read)
{
    while (xml.FindChildElem(entry)) {
        xml.IntoElem();
        Record record;
        read(xml, record);
        xml.OutOfElem();
        list.push_back(std::move(record));
    }
}

// The same inside the list element that is the child position; the list stays the child position.
template <class Record, class Read>
void ReadListEntries(CMarkup& xml, const char* entry, std::vector<Record>& list, Read read)
{
    xml.IntoElem();
    ReadEntries(xml, entry, list, read);
    xml.OutOfElem();
}
