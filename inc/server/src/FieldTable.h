// Field tables of the record readers: arrays whose entries name the child element a record's field is
// read from (a member `name`), in record order. The helpers find an entry's position by its element
// name, at compile time for the positions a reader names itself and through an index for the names a
// reply brings, so that every reader of a record goes through the record's one table.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

// The position of the entry read from element name; a name the table lacks does not compile where the
// position is a constant.
template <class Field, size_t N> constexpr size_t FieldSlot(const Field (&table)[N], std::string_view name)
{
    for (size_t i = 0; i < N; ++i) {
        if (name == table[i].name)
            return i;
    }
    throw std::invalid_argument("no field of the table is read from this element");
}

// Element name -> position, for the readers that take the children in one walk.
template <class Field, size_t N> std::unordered_map<std::string, size_t> FieldSlots(const Field (&table)[N])
{
    std::unordered_map<std::string, size_t> slots;
    for (size_t i = 0; i < N; ++i)
        slots.emplace(table[i].name, i);
    return slots;
}
