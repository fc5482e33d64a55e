// One part of an MMS body (CPduPart.h).
#include "CPduPart.h"

// Looks header values up with find, so asking for an absent code adds no entry, and brackets a
// Content-ID such as "a" into "<a>" before storing it.
std::string CPduPart::header(uint8_t code) const
{
    const auto found = m_headers.find(code);
    return found == m_headers.end() ? std::string() : found->second;
}

void CPduPart::setContentId(const std::string& id)
{
    if (id.empty())
        return;
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
        setHeader(kContentId, id);
    else
        setHeader(kContentId, "<" + id + ">");
}
