// libFuzzer target of what TansyShellEx reads from outside: the overlay-state pipe's answers
// (ReadStateReply) and the "SyncDirPath" value with the relation of a path to its folders. The first
// byte picks the reader; for the value, the input is "<value>\n<path>". Aborts when an answer of another
// length than 4 bytes is taken, when a 4-byte answer does not read back as its bytes, when a folder
// piece is empty, shorter than asked or holds ";", when the pieces are not the value's in order, or when
// a relation disagrees with the folders (1 without an equal folder, -1 without one above the path, -2
// without one below it).
#include "shellext/StatePipeWire.h"
#include "shellext/SyncDirList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Reply(const std::string& reply)
{
    int state = -99;
    const bool taken = shellex::ReadStateReply(reply, state);
    Check(taken == (reply.size() == 4));
    if (!taken)
        return;
    const auto value = static_cast<uint32_t>(state);
    for (size_t i = 0; i < 4; ++i)
        Check(static_cast<unsigned char>(reply[i]) == ((value >> (8 * i)) & 0xFF));
}

void Folders(const std::string& input, size_t minChars)
{
    const size_t split = input.find('\n');
    const std::string value = input.substr(0, split);
    const std::string path = split == std::string::npos ? std::string() : input.substr(split + 1);
    const std::vector<std::string> folders = shellex::SplitSyncDirPath(value, minChars);
    size_t from = 0;
    for (const std::string& folder : folders) {
        Check(!folder.empty() && folder.find(';') == std::string::npos);
        Check(folder.size() >= minChars);
        const size_t at = value.find(folder, from);
        Check(at != std::string::npos && (at == 0 || value[at - 1] == ';'));
        from = at + folder.size();
        Check(from == value.size() || value[from] == ';');
    }
    const int relation = shellex::SyncDirRelation(folders, path);
    if (path.empty()) {
        Check(relation == 0); // no path relates to anything
        return;
    }
    const auto any = [&](auto test) { return std::any_of(folders.begin(), folders.end(), test); };
    switch (relation) {
    case 1: Check(any([&](const std::string& f) { return f == path; })); break;
    case -1: Check(any([&](const std::string& f) { return shellex::IsBelowFolder(f, path); })); break;
    case -2: Check(any([&](const std::string& f) { return shellex::IsBelowFolder(path, f); })); break;
    case 0:
        Check(!any([&](const std::string& f) {
            return f == path || shellex::IsBelowFolder(f, path) || shellex::IsBelowFolder(path, f);
        }));
        break;
    default: Check(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: Reply(input); break;
    case 1: Folders(input, 1); break;
    default: Folders(input, 2); break;
    }
    return 0;
}
