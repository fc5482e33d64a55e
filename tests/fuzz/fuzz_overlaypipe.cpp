// libFuzzer target of the overlay-state pipe's request reader (CheckTaskStateRequest, which the pipe
// server runs on every request of the file manager's overlay handlers) over a sync folder on disk and a
// cache of its rows. The first byte picks the request buffer's size (low seven bits) and whether the
// request starts with the private home's path in UTF-16LE (the top bit: the home's name changes from
// run to run), the rest is the request or the rest of it. Aborts
// when the answer is no overlay state, when a request of a bad size is answered anything but 5, or
// when a path outside every sync folder and not in the cache gets a state.
#include "FuzzHome.h"

#include "app/OverlayState.h"
#include "platform/core/TextCodec.h"

#include <sys/stat.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string g_sync;
LocalRowCache* g_cache = nullptr;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

tagLocalRow Row(int state)
{
    tagLocalRow row;
    row.SYNCSTATE = state;
    return row;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_sync = fuzzhome::Home() + "/sync";
    for (const std::string& folder : {g_sync, g_sync + "/a", g_sync + "/a/b", g_sync + "/.hidden"})
        mkdir(folder.c_str(), 0700);
    for (const std::string& file : {g_sync + "/a/one.txt", g_sync + "/a/b/two.txt", g_sync + "/three.tmp",
                                   g_sync + "/four.txt"})
        fuzzhome::WriteFile(file, "content");
    g_cache = new LocalRowCache{{g_sync + "/a/", Row(2)},
                                {g_sync + "/a/one.txt", Row(1)},
                                {g_sync + "/a/b/", Row(7)},
                                {g_sync + "/four.txt", Row(3)},
                                // a row of a file that is gone: the cache lags behind the disk
                                {g_sync + "/gone.txt", Row(0)}};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t maxBytes = 2 + (data[0] & 0x7f) * 8;
    std::string request;
    if (data[0] & 0x80) {
        for (const char c : fuzzhome::Home() + "/")
            request += std::string{c, '\0'};
    }
    request.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> syncPaths{g_sync};
    const std::function<bool(const std::string&)> isFiltered = [](const std::string& path) {
        return path.size() >= 4 && path.compare(path.size() - 4, 4, ".bak") == 0;
    };
    const OverlayContext context{*g_cache, syncPaths, isFiltered};
    const int state = CheckTaskStateRequest(request, maxBytes, context);
    Check(state >= OVERLAY_STOPPED && state <= OVERLAY_NONE);
    if (request.empty() || request.size() % 2 != 0 || request.size() >= maxBytes) {
        Check(state == OVERLAY_NONE);
        return 0;
    }
    std::u16string text;
    for (size_t i = 0; i + 1 < request.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(request[i]) | static_cast<uint8_t>(request[i + 1]) << 8));
    text.resize(std::min(text.size(), text.find(u'\0')));
    std::string path = plat::TextCodec::Utf16ToUtf8(text);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // The sync folder itself is asked for as a folder key ("<folder>/"), and so has a state too.
    const bool below = (path + "/").compare(0, g_sync.size() + 1, g_sync + "/") == 0;
    if (!below && !g_cache->count(path) && !g_cache->count(path + "/"))
        Check(state == OVERLAY_NONE);
    return 0;
}
