// libFuzzer target of the contact cache reader (automation/ContactCache.h) over any file content. The
// run aborts when the contacts are not one per line, or when the contacts, written again as the drive's
// writer writes them (names percent-encoded, lists ended by ","), do not read back the same.
#include "automation/ContactCache.h"

#include "inc/server/src/AdressOPRecords.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Encoded(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A list as written: each element ended by ","; elements that read as empty are left out, as a reader
// skips them.
std::string List(const std::vector<std::string>& elements, bool encode)
{
    std::string out;
    for (const std::string& element : elements)
        if (!element.empty())
            out += (encode ? Encoded(element) : element) + ",";
    return out;
}

std::vector<std::string> NonEmpty(const std::vector<std::string>& elements)
{
    std::vector<std::string> out;
    for (const std::string& element : elements)
        if (!element.empty())
            out.push_back(element);
    return out;
}

std::string Line(const tagItemInfo& c)
{
    std::string groups;
    for (const int group : c.groups)
        groups += std::to_string(group) + ",";
    const std::string fields[] = {c.contactId,
                                  std::to_string(c.number),
                                  Encoded(c.name),
                                  Encoded(c.szNameSpell),
                                  Encoded(c.contactTime),
                                  groups,
                                  Encoded(c.createTime),
                                  List(c.email, true),
                                  Encoded(c.blackFlag),
                                  Encoded(c.commonlyFlag),
                                  Encoded(c.twowayFlag),
                                  Encoded(c.dataFromFlag),
                                  Encoded(c.syncMobileFlag),
                                  List(c.mobile, false),
                                  List(c.note, true),
                                  Encoded(c.etag),
                                  Encoded(c.updateTime)};
    std::string line;
    for (const std::string& field : fields)
        line += field + ";";
    return line;
}

bool Same(const tagItemInfo& a, const tagItemInfo& b)
{
    return a.contactId == b.contactId && a.number == b.number && a.name == b.name &&
           a.szNameSpell == b.szNameSpell && a.contactTime == b.contactTime && a.groups == b.groups &&
           a.createTime == b.createTime && NonEmpty(a.email) == NonEmpty(b.email) &&
           a.blackFlag == b.blackFlag && a.commonlyFlag == b.commonlyFlag && a.twowayFlag == b.twowayFlag &&
           a.dataFromFlag == b.dataFromFlag && a.syncMobileFlag == b.syncMobileFlag && a.mobile == b.mobile &&
           NonEmpty(a.note) == NonEmpty(b.note) && a.etag == b.etag && a.updateTime == b.updateTime;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<tagItemInfo> contacts = mossel::ParseContactCache(text);
    size_t lines = 0;
    for (size_t at = 0; at < text.size(); ++lines) {
        const size_t end = text.find('\n', at);
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    if (contacts.size() != lines)
        std::abort();
    for (const tagItemInfo& contact : contacts) {
        // A contact id or a mobile number holding a line end cannot be written again as one line.
        if (contact.contactId.find_first_of("\r\n") != std::string::npos)
            continue;
        const std::vector<tagItemInfo> again = mossel::ParseContactCache(Line(contact) + "\r\n");
        if (again.size() != 1 || !Same(contact, again[0]))
            std::abort();
    }
    return 0;
}
