// One message between local endpoints: the stand-in for a WM_COPYDATA send. dwData carries the
// command code, wParam what the sender passes beside it (on the original system its window handle),
// bytes the payload exactly as the sender gave it (texts are UTF-16LE where the peers say so).
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Commands every window endpoint understands besides its own codes (outside the codes the peers
// use): show the window normally and bring it to the front / close it.
inline constexpr uint64_t kShowWindowCode = 0x80000001;
inline constexpr uint64_t kCloseWindowCode = 0x80000002;

// The class under which a window opens its endpoint when other programs look for it by its title
// alone (the original system's search for a top-level window by title).
inline constexpr char kTopLevelWindowClass[] = "TopLevelWindow";

struct CopyData
{
    uint64_t dwData = 0;
    uint64_t wParam = 0;
    std::string bytes;
};

} // namespace plat
