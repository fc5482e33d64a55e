// CommaList: the entries of a comma-separated text, as the push clients receive lists of ids. Empty
// entries between commas are kept; a comma that ends the text adds none. The list holds every entry
// of the text, however many there are.
#pragma once

#include <string>
#include <vector>

class CommaList
{
public:
    // Clears the list, then splits the text at ",": "a,,b" gives a, "" and b; "a," gives a; "," gives
    // one empty entry; "" gives none.
    void Parse(const std::string& text);
    void Clear() { m_entries.clear(); }

    int Count() const { return static_cast<int>(m_entries.size()); }
    const std::string& Entry(int index) const { return m_entries.at(static_cast<size_t>(index)); }
    const std::vector<std::string>& Entries() const { return m_entries; }

private:
    std::vector<std::string> m_entries;
};
