// The per-account settings of a page: "user.dat" in the account's folder "Nimbra/<account>" of the
// documents folder, a SQLite file with the tables t_user_info (made, never used here) and
// t_user_config (one row per section and key, written with type 0). Texts are stored in the system code
// page as the page gives them, byte for byte, through bound parameters.
//
// One connection, used from the page's thread only.
#pragma once

#include "Public/inc/Database/SqliteTool.h"

#include <string>

namespace mossel {

class CUserConfig
{
public:
    enum class EOpen
    {
        Opened,
        BadAccount, // not one plain path component: no folder was touched
        NoFolder,   // "Nimbra" or the account's folder is not a folder and cannot be made
        NoTables,   // a new file whose tables could not be made
        NoDatabase, // the file could not be opened
    };
    // Closes the current database, then opens (and when new, makes) the account's. The path is kept
    // when the open fails after the name was taken.
    EOpen Open(const std::string& account);
    bool IsOpen() const { return m_db.IsOpen(); }
    const std::string& Path() const { return m_path; }

    // The stored value of any type; false when absent or when no database is open.
    bool Get(const std::string& section, const std::string& key, std::string& value);
    // Inserts a row of type 0; false when it was not written (the key exists, no database).
    bool Insert(const std::string& section, const std::string& key, const std::string& value);
    // Updates every row of the section and key; false when the statement failed.
    bool Update(const std::string& section, const std::string& key, const std::string& value);

private:
    bool MakeTables();

    CSqliteTool m_db;
    std::string m_path;
};

} // namespace mossel
