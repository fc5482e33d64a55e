// CPinyinDict: the process's dictionary of single Chinese characters and their pinyin, read from the
// text file "WINPY.TXT" beside the program. The address book (CIAdressOP::ParseItemGetListRet) is its
// only user: it fetches the dictionary with GetPinyinDict("") and spells each contact's name with
// GetNameSpell, so contacts can be sorted and searched by the Latin spelling of their names.
//
// File: one entry per line, in the system code page; the key is everything before the first ASCII
// letter and must be exactly one UTF-16 character, the value is the rest of the line (several readings
// stay one value). A line longer than 510 bytes ends the reading; a last line without a line break is
// not read. The first entry of a character is the one used.
//
// Threads: the entries are an immutable table behind a shared_ptr. A lookup takes its own reference
// to the table and reads it without a lock; a reading of the file builds a new table and swaps it in,
// so a reload (GetPinyinDict with another path) never frees or changes what a lookup is reading. One
// reading at a time: a lookup that finds the table empty waits for a reading in progress instead of
// starting a second one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class CPinyinDict
{
public:
    // A dictionary of the file at path; nothing is read before the first request.
    explicit CPinyinDict(std::string path);
    CPinyinDict(const CPinyinDict&) = delete;
    CPinyinDict& operator=(const CPinyinDict&) = delete;

    // text (system code page) -> its pinyin in out (replaced): 1; 0 with out untouched when the file
    // is missing.
    int GetPinyin(const std::string& text, std::string& out);
    // Appends the values of text's characters to out, skipping printable ASCII except "?" and
    // characters without an entry: 1; 0 when the file is missing.
    int ToPinyin(const std::u16string& text, std::u16string& out);
    // 1 when the dictionary has entries or the file was read now (also when it yielded none), 0 when
    // no file is at the path.
    int Load();
    std::string GetPath() const;
    // Takes path and reads it at once in place of the current entries (none when it is missing): 1, or
    // 0 when no file is at path.
    int Reload(std::string path);

    // The file an empty path stands for: "WINPY.TXT" in the running program's folder.
    static std::string DefaultPath();
    // Test fixtures only: the file an empty path stands for; empty restores the program's folder.
    static void SetDefaultPath(std::string path);

private:
    friend struct CPinyinDictProbe; // tests parse single lines

    using Table = std::unordered_map<char16_t, std::u16string>;

    std::shared_ptr<const Table> Snapshot() const;
    // Every accepted line of the file; an empty table when it cannot be opened.
    static std::shared_ptr<const Table> ReadFile(const std::string& path);
    static bool ParseLine(const std::u16string& line, char16_t& key, std::u16string& value);
    static bool Find(const Table& table, char16_t character, std::u16string& out);

    mutable std::mutex m_lockState; // m_path and m_table: held only to copy or replace them
    std::string m_path;
    std::shared_ptr<const Table> m_table; // never null, never changed once published
    std::mutex m_lockLoad;                // one reading of the file at a time
};

// The process's dictionary, created on first use: an empty path stands for DefaultPath(); a path other
// than the dictionary's current one makes it read that file now. Calls are serialised.
CPinyinDict* GetPinyinDict(const std::string& path);
// dictionary->GetPinyin(name, out); 0 for a null dictionary.
int GetNameSpell(CPinyinDict* dictionary, const std::string& name, std::string& out);
