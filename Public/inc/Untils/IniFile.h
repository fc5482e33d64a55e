// CIniFile: one INI file that the program reads and writes a value at a time (the upgrader's
// "Update.ini" and "DowldStat.ini"), over the platform's profile calls: every call reads the file
// afresh and every write replaces it whole, so another process's change is seen at once.
#pragma once

#include <string>

class CIniFile
{
public:
    virtual ~CIniFile() = default;

    // Stores the path; true when it names an existing file that is not a folder.
    bool SetFileName(const std::string& path);
    // True when the section holds at least one key.
    bool SectionExists(const std::string& section) const;
    // The value (at most 255 bytes), "" when absent.
    std::string GetString(const std::string& section, const std::string& key) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

private:
    std::string m_strFileName;
};
