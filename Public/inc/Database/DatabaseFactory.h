// CDatabaseFactory: creates the engine's four database objects (tansy.db, user.db, cal.db, account.db)
// at start-up. The engine keeps them for the life of the process and opens each on its file later.
#pragma once

#include <memory>
#include <typeinfo>

class CSqliteTool;

class CDatabaseFactory
{
public:
    // A new, closed object of the class `type` names: CLoginDB, CUserDB, CCalDB or CAccountDB; null for
    // any other type. The caller owns it.
    static std::unique_ptr<CSqliteTool> CreateDB(const std::type_info& type);

    // The same, typed: CreateDB<CUserDB>().
    template <class T> static std::unique_ptr<T> CreateDB()
    {
        std::unique_ptr<CSqliteTool> db = CreateDB(typeid(T));
        T* typed = dynamic_cast<T*>(db.get());
        if (!typed)
            return nullptr;
        db.release();
        return std::unique_ptr<T>(typed);
    }
};
