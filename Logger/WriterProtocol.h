// The handshake between the logging library and the log writer program (xlogwriter), the stand-in for
// the log component's OpenLog and CloseLog calls. One SOCK_SEQPACKET Unix socket per user under the
// runtime folder; each message is a list of fields separated by '\0':
//
//   OPEN  rawDump program configFile section [heldRing]
//                              ->  "0" ringName writerProgram   (or an error code)
//   CLOSE program ringName     ->  "0" once the ring's records so far are in the file
//
// A library writer keeps its connection for as long as it is connected to the ring: when its process
// ends the log writer sees the socket close and counts that as CloseLog. Only one log writer runs per
// user; it holds the lock file kWriterLockName while it serves.
//
// Ring names are random (kRingNamePrefix and 32 hex digits) and reach the writers only over this
// socket, which admits nobody but the user: shared-memory names live in a folder every local user can
// write to, and a name another user could foresee, they could take first. heldRing is sent by a writer
// that reconnects after the log writer died: the ring it kept writing into, taken over when still
// there.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace XLOGGER {

constexpr const char* kWriterLockName = "xlogwriter";
constexpr const char* kWriterProgramName = "xlogwriter";
constexpr size_t kWriterMessageMax = 16384;
constexpr const char* kRingNamePrefix = "XLog_";

// "<runtime folder>/xlogwriter.sock"
std::string WriterSocketPath();
std::string PackFields(std::initializer_list<std::string_view> fields);
std::vector<std::string> UnpackFields(const char* data, size_t length);

} // namespace XLOGGER
