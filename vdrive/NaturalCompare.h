// The order in which people read names: runs of decimal digits compare by their value ("2" before
// "10"), everything else character by character with letters compared ignoring case. Used to sort the
// drive's items by name.
#pragma once

#include <string_view>

// -1, 0 or 1. Leading zeros do not change a value; equal values with more leading zeros sort after.
int NaturalCompare(std::u16string_view a, std::u16string_view b);
