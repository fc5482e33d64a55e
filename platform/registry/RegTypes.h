// Hives, value types and result codes of the registry store. Types and codes keep the numbers the
// system's callers compare against (REG_SZ is 1, ERROR_FILE_NOT_FOUND is 2, ...).
#pragma once

#include <cstdint>

namespace plat {

enum class RegHive
{
    CurrentUser,  // HKEY_CURRENT_USER
    LocalMachine, // HKEY_LOCAL_MACHINE
    // HKEY_CLASSES_ROOT: no file of its own, the merged view of both hives' "Software\Classes", the
    // user's first (RegKey.h).
    ClassesRoot,
};

// Value types. String data are UTF-8 text without a terminator.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2; // read like kRegSz; nothing here expands it
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;  // 4 bytes, little-endian
constexpr uint32_t kRegQword = 11; // 8 bytes, little-endian

constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;  // no such key or value
constexpr long kErrorAccessDenied = 5;  // no right to the hive file, or deleting a key that has subkeys
constexpr long kErrorInvalidHandle = 6; // the key is not open
constexpr long kErrorOutOfMemory = 14;
constexpr long kErrorInvalidParameter = 87;
constexpr long kErrorBusy = 170;        // another process held the hive longer than the busy time-out
constexpr long kErrorMoreData = 234;    // the value is longer than the caller accepts
constexpr long kErrorNoMoreItems = 259; // enumeration index past the end
constexpr long kErrorBadDb = 1009;      // the hive file is not a registry database or is damaged
constexpr long kErrorCantOpen = 1011;   // the hive file or its folder cannot be opened or made
constexpr long kErrorCantRead = 1012;
constexpr long kErrorCantWrite = 1013;
constexpr long kErrorKeyDeleted = 1018;      // the open key was deleted meanwhile
constexpr long kErrorUnsupportedType = 1630; // the value exists with another type

} // namespace plat
