// An open key of the registry store: the stand-in for an HKEY and the Reg* calls the system makes.
//
// Keys are named by the system's paths under a hive ("SOFTWARE\Quorlane\Tansy", '\' separated).
// Key and value names compare case-insensitively and keep the case they were created with; the empty
// value name is the key's default value. Every call is one transaction on the hive file, so what one
// process writes another reads at once. Results are the system's error codes (RegTypes.h):
// kErrorSuccess, kErrorFileNotFound for a missing key or value, kErrorNoMoreItems past the end of an
// enumeration, kErrorUnsupportedType when a value has another type, kErrorKeyDeleted when the open
// key was deleted meanwhile, kErrorBadDb for a damaged hive file (which is never overwritten).
//
// RegHive::ClassesRoot is HKEY_CLASSES_ROOT: a key there is the merged view of "Software\Classes\<path>"
// in both hives. It opens when either side has the key; a value is read from the user's side first and
// from the machine's when the user's lacks it; subkeys and values enumerate as one list (the user's
// entry wins a name both have). Writes and deletions go to the user's key when the user has it, else
// to the machine's, and Create makes a missing key under the machine's classes, as the system does;
// per-user registration writes CurrentUser's "Software\Classes" directly.
//
// A RegKey may be used from several threads; it must not be used by a child after fork().
#pragma once

#include "platform/registry/RegTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class RegDb;

class RegKey
{
public:
    static constexpr size_t kNoLimit = static_cast<size_t>(-1);

    RegKey();
    ~RegKey();
    RegKey(RegKey&& other) noexcept;
    RegKey& operator=(RegKey&& other) noexcept;

    // Opens an existing key (kErrorFileNotFound when it is missing). An empty path opens the hive's
    // root, or the parent key again.
    long Open(RegHive hive, std::string_view path);
    long Open(const RegKey& parent, std::string_view path);
    // Opens the key, creating it and its missing parents; *created tells which happened.
    long Create(RegHive hive, std::string_view path, bool* created = nullptr);
    long Create(const RegKey& parent, std::string_view path, bool* created = nullptr);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Any value: its type and raw data (strings as UTF-8 without terminator, numbers little-endian).
    long QueryValue(std::string_view name, uint32_t* type, std::vector<uint8_t>* data) const;
    // kRegSz or kRegExpandSz, up to its first NUL. A text of more than maxChars characters gives
    // kErrorMoreData and leaves out unchanged, as a read into a buffer of that size does.
    long QueryString(std::string_view name, std::string& out, size_t maxChars = kNoLimit) const;
    long QueryDword(std::string_view name, uint32_t& out) const;
    long QueryQword(std::string_view name, uint64_t& out) const;
    long QueryBinary(std::string_view name, std::vector<uint8_t>& out) const;

    // Creates or replaces a value; a replaced value keeps its name's case and its enumeration place.
    // kRegDword data must be 4 bytes and kRegQword data 8 (kErrorInvalidParameter otherwise).
    long SetValue(std::string_view name, uint32_t type, const void* data, size_t size);
    long SetString(std::string_view name, std::string_view value);
    long SetDword(std::string_view name, uint32_t value);
    long SetQword(std::string_view name, uint64_t value);
    long SetBinary(std::string_view name, const void* data, size_t size);

    long DeleteValue(std::string_view name);
    // Deletes a subkey (empty: this key) with its values; kErrorAccessDenied when it has subkeys.
    long DeleteKey(std::string_view subKey);
    // Deletes a subkey and everything below it; an empty subKey deletes everything below this key
    // (subkeys and values) but keeps the key.
    long DeleteTree(std::string_view subKey);

    // Subkeys in name order, values in the order they were created; kErrorNoMoreItems past the end.
    long EnumKey(uint32_t index, std::string& name) const;
    long EnumValue(uint32_t index, std::string& name, uint32_t* type = nullptr,
                   std::vector<uint8_t>* data = nullptr) const;
    long QueryInfo(uint32_t* subKeys, uint32_t* values) const;

private:
    long OpenFrom(RegHive hive, const RegKey* parent, std::string_view path, bool create, bool* created);
    long OpenClasses(std::string_view path, bool create, bool* created);
    long QueryOwnValue(std::string_view name, uint32_t* type, std::vector<uint8_t>* data) const;
    long EnumOwnKey(uint32_t index, std::string& name) const;
    long EnumOwnValue(uint32_t index, std::string& name, uint32_t* type, std::vector<uint8_t>* data) const;
    long QueryOwnInfo(uint32_t* subKeys, uint32_t* values) const;
    // The merged lists of a classes key: names in enumeration order, the user's side first.
    long MergedKeys(std::vector<std::string>& names) const;
    long MergedValues(std::vector<std::string>& names) const;

    std::unique_ptr<RegDb> m_db;
    int64_t m_id = 0;
    // A classes key: its path below "Software\Classes", and the machine's key when the user's key is
    // the one m_db holds and the machine has the key too.
    bool m_classes = false;
    std::string m_classPath;
    std::unique_ptr<RegKey> m_machine;
};

} // namespace plat
