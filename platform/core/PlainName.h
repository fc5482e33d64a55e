// Whether a name from outside (the server's listings, a peer's message) can become one component of a
// local path as it stands. Every module that turns such a name into a local file or folder asks the same
// rule here, whether or not it links the sync engine.
#pragma once

#include <string>

namespace plat {

// Not empty, not "." or "..", and without "/", "\", NUL or control characters.
bool IsPlainName(const std::string& name);

} // namespace plat
