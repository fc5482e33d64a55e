// Splitting of comma-separated lists.
#include "engine/CommaList.h"

void CommaList::Parse(const std::string& text)
{
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            m_entries.push_back(text.substr(start));
            break;
        }
        m_entries.push_back(text.substr(start, comma - start));
        // Steps past the comma; for "a," start becomes 2, the text's size, so the loop ends
        // without adding an empty last entry.
        start = comma + 1;
    }
}
