// The MD5 digests the engine compares: of a local file, and as the server and the local hashing write
// them (32 hexadecimal digits, in either case).
#pragma once

#include <string>

// The file's digest; empty for an empty path or a file that cannot be read.
std::string Md5Of(const std::string& path);
// Equal digests, the case of their hex digits aside; two empty ones count as equal.
bool SameDigest(const std::string& a, const std::string& b);
// Equal and known: an empty digest (not computed, not listed) never matches.
bool SameKnownDigest(const std::string& a, const std::string& b);
