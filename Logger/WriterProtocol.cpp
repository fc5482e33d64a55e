/*
 * Builds and splits the messages of the handshake: a single zero byte separates two fields, so a
 * field cannot hold one itself.
 */
#include "Logger/WriterProtocol.h"

#include "platform/core/Folders.h"

namespace XLOGGER {

std::string WriterSocketPath()
{
    return plat::Folders::Join(plat::Folders::RuntimeDir(), "xlogwriter.sock");
}

std::string PackFields(std::initializer_list<std::string_view> fields)
{
    std::string out;
    bool first = true;
    for (std::string_view f : fields) {
        if (!first)
            out += '\0';
        out.append(f.data(), f.size());
        first = false;
    }
    return out;
}

// Starts with one field, so even an empty message gives one empty string; "a", zero, zero, "b"
// gives "a", "" and "b".
std::vector<std::string> UnpackFields(const char* data, size_t length)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == '\0')
            fields.emplace_back();
        else
            fields.back() += data[i];
    }
    return fields;
}

} // namespace XLOGGER
