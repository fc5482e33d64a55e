// Where the cloud drive's class is registered from, and the office suite's mail program. The folder
// reads the registration when it first starts (its folder is the module's folder the rest reads).
#pragma once

#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>

// Reads the default value of HKCR "CLSID\{<cloud drive>}\InprocServer32" (the module path the
// registration wrote) into RegisteredModulePath, and its part before the last "/" into
// RegisteredModuleFolder ("" when the path has no "/"). 0; E_FAIL when the key or the value is
// missing (both then keep what they held).
HRESULT GetGlobalSettings();
// What GetGlobalSettings read last.
std::string RegisteredModulePath();
std::string RegisteredModuleFolder();

// The mail program of an office suite. There is no such installation to find here: 0, and the buffer
// and length are left as they were (as on a machine without one).
int FindOfficeInstallPath(char16_t* buffer, uint32_t* length);
