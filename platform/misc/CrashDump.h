// The crash-dump folder of the maker's utility library: once set, a fatal signal (memory fault, bus
// error, illegal instruction, arithmetic fault, abort) writes "<name>-<pid>-<seconds>.dmp" into the
// folder, holding the signal, the faulting address and the stack as far as it can be walked, and then
// ends the process as the signal would have.
#pragma once

#include <string>

namespace misc {

// False when the folder is not usable (it must exist) or the handlers cannot be installed.
bool SetCrashDumpDirectory(const std::string& folder, const std::string& name);

} // namespace misc
