// Small file-descriptor helpers shared by every writer of whole files and log lines.
#pragma once

#include <string_view>

namespace plat {

// Writes all of data to fd, going on after short writes and EINTR. Returns 0, or the errno of the
// failing write (EIO when write reports nothing written).
int WriteAll(int fd, std::string_view data);

} // namespace plat
