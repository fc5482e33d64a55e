// One question on the overlay-state pipe and its answer: the request is the item's full path in
// UTF-16LE without a terminator; the answer one message of exactly 4 bytes, a little-endian signed
// state (0 stopped, 1 syncing, 2 finished, 3 exception, 4 waiting; others match no overlay).
#pragma once

#include <string>
#include <string_view>

namespace shellex {

std::string StateRequest(std::string_view utf8Path);
// UTF-16LE bytes of a UTF-8 text, without a terminator: how the pipe and the command window carry texts.
std::string Utf16LeBytes(std::string_view utf8);

// The state an answer carries; false when it is no answer: anything but exactly 4 bytes (the client
// reads up to 5, so a longer answer shows as longer).
bool ReadStateReply(std::string_view reply, int& state);

} // namespace shellex
