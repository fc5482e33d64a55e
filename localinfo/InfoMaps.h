// The maps that carry a report's sections from the collectors to the writer: a group's keys and values,
// the groups of a section by title and, for the processes, groups whose titles may repeat. Titles and
// keys are UTF-16 and ordered by code unit (std::u16string's own order), so a section prints in the
// same order whatever the locale.
#pragma once

#include <map>
#include <string>

using InfoMap = std::map<std::u16string, std::u16string>;
using InfoGroupMap = std::map<std::u16string, InfoMap>;
// Groups of one title keep the order they were inserted in (multimap inserts at the end of the range).
using ProcessGroupMap = std::multimap<std::u16string, InfoMap>;
