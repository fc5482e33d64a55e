// Key and value operations of the registry store, each one transaction on the hive file.
#include "platform/registry/RegKey.h"

#include "platform/registry/RegDb.h"

#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace plat {

namespace {

// The path that OpenClasses looks up in both hives to build the ClassesRoot view.
constexpr std::string_view kClassesKey = "Software\\Classes";

// a\\b from two paths, either of which may be empty.
std::string JoinPath(std::string_view a, std::string_view b)
{
    // Going through SplitPath also normalises: "\a\\b" and "c\" give "a\b\c", and an empty side
    // adds no stray separator.
    std::string out;
    for (const std::string_view part : RegDb::SplitPath(a))
        out.append(out.empty() ? "" : "\\").append(part);
    for (const std::string_view part : RegDb::SplitPath(b))
        out.append(out.empty() ? "" : "\\").append(part);
    return out;
}

bool StepFailed(int rc)
{
    return rc != SQLITE_ROW && rc != SQLITE_DONE;
}

// The result of stepping to a row that must be there: whenNone when the statement has no row.
long RowResult(int rc, long whenNone)
{
    // ErrorFrom counts SQLITE_DONE as success, so a missing row has to be caught before it is
    // consulted.
    if (rc == SQLITE_DONE)
        return whenNone;
    return rc == SQLITE_ROW ? kErrorSuccess : RegDb::ErrorFrom(rc);
}

// Ids are never reused, so a missing row means the key was deleted after the handle was opened,
// not that another key took its place.
long KeyAlive(RegDb& db, int64_t id)
{
    RegStmt s(db.Handle(), "SELECT 1 FROM T_Key WHERE id = ?");
    return RowResult(s.BindInt(id).Step(), kErrorKeyDeleted);
}

// Walks path below the key `from`, making missing keys when create is set.
long FindKey(RegDb& db, int64_t from, std::string_view path, bool create, int64_t& id, bool* created)
{
    // An empty path has no components, so the result is `from` itself and the table is not
    // consulted; whether that key still exists is for the caller to check.
    id = from;
    for (const std::string_view part : RegDb::SplitPath(path)) {
        const std::string fold = RegDb::Fold(part);
        RegStmt find(db.Handle(), "SELECT id FROM T_Key WHERE parent = ? AND fold = ?");
        const int rc = find.BindInt(id).BindText(fold).Step();
        if (rc == SQLITE_ROW) {
            id = find.Int(0);
            continue;
        }
        if (StepFailed(rc))
            return RegDb::ErrorFrom(rc);
        if (!create)
            return kErrorFileNotFound;
        // Runs inside the caller's write transaction. If a later component fails, the rollback
        // there also removes the parents inserted here, so no half-made path remains.
        RegStmt add(db.Handle(), "INSERT INTO T_Key(parent, name, fold) VALUES(?, ?, ?)");
        const int arc = add.BindInt(id).BindText(part).BindText(fold).Step();
        if (arc != SQLITE_DONE)
            return RegDb::ErrorFrom(arc);
        // The new row becomes the parent for the next component. `created` is set when any part of
        // the path was made, not just the last.
        id = db.LastInsertId();
        if (created)
            *created = true;
    }
    return kErrorSuccess;
}

// One call on an open key: a transaction that first checks the key still exists.
long RunOnKey(RegDb* db, int64_t id, bool write, const std::function<long(RegDb&)>& fn)
{
    if (!db)
        return kErrorInvalidHandle;
    // The check and the work share one transaction, so no other process can delete the key between
    // them. fn must use the db it is given directly: calling Read or Write on it again would block
    // on the mutex that Transaction already holds.
    auto body = [&]() -> long {
        if (const long err = KeyAlive(*db, id))
            return err;
        return fn(*db);
    };
    return write ? db->Write(body) : db->Read(body);
}

size_t CountChars(std::string_view utf8)
{
    // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): a two-byte C3 A9 counts
    // as 1, because A9 & 0xC0 is 0x80.
    size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

template <typename T> std::vector<uint8_t> LittleEndian(T value)
{
    // Shifting rather than copying memory makes the stored bytes independent of the host's byte
    // order: 0x01020304 becomes 04 03 02 01.
    std::vector<uint8_t> bytes(sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

template <typename T> T FromLittleEndian(const std::vector<uint8_t>& bytes)
{
    // Needs at least sizeof(T) bytes, which QueryNumber checks first. The cast to T comes before
    // the shift because a 64-bit value shifts by up to 56, too far for an int.
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(bytes[i]) << (8 * i);
    return value;
}

// The bytes of a value whose type is one of types; kErrorUnsupportedType for a value of another type.
long QueryOfType(const RegKey& key, std::string_view name, std::initializer_list<uint32_t> types,
                 std::vector<uint8_t>& data)
{
    // Reads into locals, so the caller's data stays as it was on an error or a type mismatch.
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    if (const long err = key.QueryValue(name, &type, &bytes))
        return err;
    if (std::find(types.begin(), types.end(), type) == types.end())
        return kErrorUnsupportedType;
    data = std::move(bytes);
    return kErrorSuccess;
}

// A number of a fixed size: kErrorBadDb when the stored bytes have another size.
template <typename T> long QueryNumber(const RegKey& key, std::string_view name, uint32_t type, T& out)
{
    std::vector<uint8_t> data;
    if (const long err = QueryOfType(key, name, {type}, data))
        return err;
    if (data.size() != sizeof(T))
        return kErrorBadDb;
    out = FromLittleEndian<T>(data);
    return kErrorSuccess;
}

} // namespace

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&& other) noexcept = default;
RegKey& RegKey::operator=(RegKey&& other) noexcept = default;

long RegKey::Open(RegHive hive, std::string_view path)
{
    if (hive == RegHive::ClassesRoot)
        return OpenClasses(path, false, nullptr);
    return OpenFrom(hive, nullptr, path, false, nullptr);
}

long RegKey::Open(const RegKey& parent, std::string_view path)
{
    if (!parent.m_db)
        return kErrorInvalidHandle;
    // The parent's id names a row in one hive only, so a child of a class view is looked up again
    // by its full class path in both. A subkey present in just one hive is then still found.
    if (parent.m_classes)
        return OpenClasses(JoinPath(parent.m_classPath, path), false, nullptr);
    return OpenFrom(parent.m_db->Hive(), &parent, path, false, nullptr);
}

long RegKey::Create(RegHive hive, std::string_view path, bool* created)
{
    if (hive == RegHive::ClassesRoot)
        return OpenClasses(path, true, created);
    return OpenFrom(hive, nullptr, path, true, created);
}

long RegKey::Create(const RegKey& parent, std::string_view path, bool* created)
{
    if (!parent.m_db)
        return kErrorInvalidHandle;
    if (parent.m_classes)
        return OpenClasses(JoinPath(parent.m_classPath, path), true, created);
    return OpenFrom(parent.m_db->Hive(), &parent, path, true, created);
}

// Looks the class up in both hives and builds the view from what it finds. Creation happens in the
// machine hive, and only when the user hive lacks the path: creating a class that the user hive
// already has opens that key and adds nothing to the machine side. This object changes only after
// both lookups have succeeded or reported the path missing.
long RegKey::OpenClasses(std::string_view path, bool create, bool* created)
{
    if (created)
        *created = false;
    const std::string classPath = JoinPath("", path);
    const std::string full = JoinPath(kClassesKey, classPath);
    RegKey user;
    RegKey machine;
    const long userErr = user.OpenFrom(RegHive::CurrentUser, nullptr, full, false, nullptr);
    // A missing path is a normal outcome for one side. Any other error ends the call, so that a
    // busy or damaged hive is not mistaken for one without the class.
    if (userErr != kErrorSuccess && userErr != kErrorFileNotFound)
        return userErr;
    const long machineErr = machine.OpenFrom(RegHive::LocalMachine, nullptr, full, create && userErr != kErrorSuccess,
                                             created);
    if (machineErr != kErrorSuccess && machineErr != kErrorFileNotFound)
        return machineErr;
    if (userErr != kErrorSuccess && machineErr != kErrorSuccess)
        return kErrorFileNotFound;
    // The user's key is primary when it exists, so writes through the view go there. m_machine is
    // set only when both sides exist; the other methods take a null m_machine to mean that a
    // single hive answers.
    RegKey& primary = userErr == kErrorSuccess ? user : machine;
    m_db = std::move(primary.m_db);
    m_id = primary.m_id;
    m_machine.reset();
    if (userErr == kErrorSuccess && machineErr == kErrorSuccess)
        m_machine = std::make_unique<RegKey>(std::move(machine));
    m_classes = true;
    m_classPath = classPath;
    return kErrorSuccess;
}

long RegKey::OpenFrom(RegHive hive, const RegKey* parent, std::string_view path, bool create, bool* created)
{
    if (created)
        *created = false;
    // parent may be this very key: read its id before anything changes.
    const int64_t from = parent ? parent->m_id : RegDb::kRootId;
    // Each handle gets its own RegDb, even for a child. The parent's id stays valid in it because
    // both connections open the same hive file.
    std::unique_ptr<RegDb> db;
    if (const long err = RegDb::Open(hive, db))
        return err;
    int64_t id = 0;
    auto walk = [&]() -> long {
        // Without this check an empty path would open a deleted parent, and a create would insert
        // rows below a key that no longer exists.
        if (parent)
            if (const long err = KeyAlive(*db, from))
                return err;
        return FindKey(*db, from, path, create, id, created);
    };
    // A plain open takes a read transaction, so it does not have to wait for the write lock.
    const long err = create ? db->Write(walk) : db->Read(walk);
    if (err != kErrorSuccess) {
        // The walk may have set the flag before a later insert or the commit failed. The rollback
        // undid those keys, so the flag is cleared to match.
        if (created)
            *created = false;
        return err;
    }
    // Members change only from here on, so a failed open leaves the key on whatever it held
    // before. The class fields are cleared because this object may have been a class view.
    m_db = std::move(db);
    m_id = id;
    m_classes = false;
    m_classPath.clear();
    m_machine.reset();
    return kErrorSuccess;
}

void RegKey::Close()
{
    // With m_db empty, later operations return kErrorInvalidHandle through RunOnKey; calling Close
    // again does no harm.
    m_db.reset();
    m_id = 0;
    m_classes = false;
    m_classPath.clear();
    m_machine.reset();
}

long RegKey::QueryValue(std::string_view name, uint32_t* type, std::vector<uint8_t>* data) const
{
    const long err = QueryOwnValue(name, type, data);
    // Only a missing value falls through to the machine side. A user value hides the machine's
    // value of the same name even when its type differs, so QueryDword on a user string returns
    // kErrorUnsupportedType rather than the machine's number.
    if (err == kErrorFileNotFound && m_machine)
        return m_machine->QueryValue(name, type, data);
    return err;
}

long RegKey::QueryOwnValue(std::string_view name, uint32_t* type, std::vector<uint8_t>* data) const
{
    return RunOnKey(m_db.get(), m_id, false, [&](RegDb& db) -> long {
        // The columns are copied out inside the lambda because the statement is finalised when it
        // returns. With type and data both null the call is a plain existence test.
        RegStmt s(db.Handle(), "SELECT type, data FROM T_Value WHERE key = ? AND fold = ?");
        if (const long err =
                RowResult(s.BindInt(m_id).BindText(RegDb::Fold(name)).Step(), kErrorFileNotFound))
            return err;
        if (type)
            *type = static_cast<uint32_t>(s.Int(0));
        if (data)
            *data = s.Blob(1);
        return kErrorSuccess;
    });
}

long RegKey::QueryString(std::string_view name, std::string& out, size_t maxChars) const
{
    std::vector<uint8_t> data;
    if (const long err = QueryOfType(*this, name, {kRegSz, kRegExpandSz}, data))
        return err;
    std::string text(data.begin(), data.end());
    // Text ends at the first NUL, so a value stored with its terminator reads the same as one
    // without. The limit is checked after the cut, in code points, and a text that is too long
    // leaves `out` untouched.
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    if (maxChars != kNoLimit && CountChars(text) > maxChars)
        return kErrorMoreData;
    out = std::move(text);
    return kErrorSuccess;
}

long RegKey::QueryDword(std::string_view name, uint32_t& out) const
{
    return QueryNumber(*this, name, kRegDword, out);
}

long RegKey::QueryQword(std::string_view name, uint64_t& out) const
{
    return QueryNumber(*this, name, kRegQword, out);
}

long RegKey::QueryBinary(std::string_view name, std::vector<uint8_t>& out) const
{
    return QueryOfType(*this, name, {kRegBinary}, out);
}

long RegKey::SetValue(std::string_view name, uint32_t type, const void* data, size_t size)
{
    // Numbers must arrive in their exact size, the same rule QueryNumber applies when reading.
    // Types not listed here are refused before the database is touched.
    switch (type) {
    case kRegSz:
    case kRegExpandSz:
    case kRegBinary:
        break;
    case kRegDword:
        if (size != sizeof(uint32_t))
            return kErrorInvalidParameter;
        break;
    case kRegQword:
        if (size != sizeof(uint64_t))
            return kErrorInvalidParameter;
        break;
    default:
        return kErrorInvalidParameter;
    }
    // A null pointer is fine for size 0, which BindBlob stores as an empty blob.
    if (size != 0 && !data)
        return kErrorInvalidParameter;
    return RunOnKey(m_db.get(), m_id, true, [&](RegDb& db) -> long {
        // An overwrite updates the existing row, so the value keeps its id, and with it its place
        // in EnumOwnValue, and also its first spelling: setting "PATH" after "Path" changes the
        // data but still lists "Path".
        RegStmt s(db.Handle(),
                  "INSERT INTO T_Value(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                  "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        const int rc = s.BindInt(m_id)
                           .BindText(name)
                           .BindText(RegDb::Fold(name))
                           .BindInt(type)
                           .BindBlob(data, size)
                           .Step();
        return rc == SQLITE_DONE ? kErrorSuccess : RegDb::ErrorFrom(rc);
    });
}

long RegKey::SetString(std::string_view name, std::string_view value)
{
    return SetValue(name, kRegSz, value.data(), value.size());
}

long RegKey::SetDword(std::string_view name, uint32_t value)
{
    // The bytes are already in stored order, the reverse of what FromLittleEndian does on reading.
    const auto bytes = LittleEndian(value);
    return SetValue(name, kRegDword, bytes.data(), bytes.size());
}

long RegKey::SetQword(std::string_view name, uint64_t value)
{
    const auto bytes = LittleEndian(value);
    return SetValue(name, kRegQword, bytes.data(), bytes.size());
}

long RegKey::SetBinary(std::string_view name, const void* data, size_t size)
{
    return SetValue(name, kRegBinary, data, size);
}

long RegKey::DeleteValue(std::string_view name)
{
    const long err = RunOnKey(m_db.get(), m_id, true, [&](RegDb& db) -> long {
        RegStmt s(db.Handle(), "DELETE FROM T_Value WHERE key = ? AND fold = ?");
        const int rc = s.BindInt(m_id).BindText(RegDb::Fold(name)).Step();
        if (rc != SQLITE_DONE)
            return RegDb::ErrorFrom(rc);
        // A DELETE that matches nothing still ends with SQLITE_DONE, so the row count is what
        // tells a missing value from a removed one.
        return db.Changes() == 0 ? kErrorFileNotFound : kErrorSuccess;
    });
    // One call removes one copy. When both hives hold the value, the user's goes first and the
    // machine's then shows through the view until a second call.
    if (err == kErrorFileNotFound && m_machine)
        return m_machine->DeleteValue(name);
    return err;
}

long RegKey::DeleteKey(std::string_view subKey)
{
    const long err = RunOnKey(m_db.get(), m_id, true, [&](RegDb& db) -> long {
        int64_t target = 0;
        // An empty subKey resolves to this key itself. After such a delete, further operations on
        // the handle return kErrorKeyDeleted.
        if (const long err = FindKey(db, m_id, subKey, false, target, nullptr))
            return err;
        if (target == RegDb::kRootId)
            return kErrorAccessDenied;
        // A key with subkeys is refused; DeleteTree is the call that removes them too. The check
        // shares the write transaction with the deletes, so no subkey can appear in between.
        RegStmt children(db.Handle(), "SELECT 1 FROM T_Key WHERE parent = ? LIMIT 1");
        const int rc = children.BindInt(target).Step();
        if (rc == SQLITE_ROW)
            return kErrorAccessDenied;
        if (rc != SQLITE_DONE)
            return RegDb::ErrorFrom(rc);
        // The schema declares no foreign keys, so the values have to be removed explicitly or
        // their rows would stay behind without a key.
        RegStmt values(db.Handle(), "DELETE FROM T_Value WHERE key = ?");
        if (const int vrc = values.BindInt(target).Step(); vrc != SQLITE_DONE)
            return RegDb::ErrorFrom(vrc);
        RegStmt key(db.Handle(), "DELETE FROM T_Key WHERE id = ?");
        const int krc = key.BindInt(target).Step();
        return krc == SQLITE_DONE ? kErrorSuccess : RegDb::ErrorFrom(krc);
    });
    // The machine side is tried only when the user side lacks the subkey. A refusal, for instance
    // because of subkeys, is returned as it is.
    if (err == kErrorFileNotFound && m_machine)
        return m_machine->DeleteKey(subKey);
    return err;
}

long RegKey::DeleteTree(std::string_view subKey)
{
    const long err = RunOnKey(m_db.get(), m_id, true, [&](RegDb& db) -> long {
        int64_t target = 0;
        if (const long err = FindKey(db, m_id, subKey, false, target, nullptr))
            return err;
        // With no subkey named, the key itself stays (and the hive's root always does).
        const bool keepTarget = RegDb::SplitPath(subKey).empty() || target == RegDb::kRootId;
        // Starts from the target and keeps adding the children of the rows found so far, which
        // yields the target and all its descendants whatever the depth.
        static const char* const kTree = "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL "
                                         "SELECT k.id FROM T_Key k JOIN tree t ON k.parent = t.id) ";
        // Values go first: the tree is worked out from T_Key in both statements, and once the keys
        // are gone it could no longer be followed.
        RegStmt values(db.Handle(), (std::string(kTree) + "DELETE FROM T_Value WHERE key IN tree").c_str());
        if (const int rc = values.BindInt(target).Step(); rc != SQLITE_DONE)
            return RegDb::ErrorFrom(rc);
        RegStmt keys(db.Handle(),
                     (std::string(kTree) + "DELETE FROM T_Key WHERE id IN tree AND id <> ?").c_str());
        // The first parameter is the root of the tree, the second the id to spare. Ids count up
        // from 1, so -1 matches no row and the target goes with its descendants.
        const int rc = keys.BindInt(target).BindInt(keepTarget ? target : -1).Step();
        return rc == SQLITE_DONE ? kErrorSuccess : RegDb::ErrorFrom(rc);
    });
    if (err == kErrorFileNotFound && m_machine)
        return m_machine->DeleteTree(subKey);
    return err;
}

long RegKey::EnumOwnKey(uint32_t index, std::string& name) const
{
    return RunOnKey(m_db.get(), m_id, false, [&](RegDb& db) -> long {
        // The order is that of the folded name, so spelling in capitals does not affect it. Every
        // call is its own transaction and the index is a plain offset: after deleting the key at
        // index 0, the former index 1 is found at 0.
        RegStmt s(db.Handle(), "SELECT name FROM T_Key WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?");
        if (const long err = RowResult(s.BindInt(m_id).BindInt(index).Step(), kErrorNoMoreItems))
            return err;
        name = s.Text(0);
        return kErrorSuccess;
    });
}

long RegKey::EnumOwnValue(uint32_t index, std::string& name, uint32_t* type, std::vector<uint8_t>* data) const
{
    return RunOnKey(m_db.get(), m_id, false, [&](RegDb& db) -> long {
        // Values list in the order they were first set, since ids grow and an overwrite keeps the
        // id.
        RegStmt s(db.Handle(),
                  "SELECT name, type, data FROM T_Value WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
        if (const long err = RowResult(s.BindInt(m_id).BindInt(index).Step(), kErrorNoMoreItems))
            return err;
        name = s.Text(0);
        if (type)
            *type = static_cast<uint32_t>(s.Int(1));
        if (data)
            *data = s.Blob(2);
        return kErrorSuccess;
    });
}

long RegKey::QueryOwnInfo(uint32_t* subKeys, uint32_t* values) const
{
    return RunOnKey(m_db.get(), m_id, false, [&](RegDb& db) -> long {
        // ?1 appears twice but is one parameter, so a single BindInt serves both counts.
        RegStmt s(db.Handle(), "SELECT (SELECT count(*) FROM T_Key WHERE parent = ?1), "
                               "(SELECT count(*) FROM T_Value WHERE key = ?1)");
        const int rc = s.BindInt(m_id).Step();
        if (rc != SQLITE_ROW)
            return RegDb::ErrorFrom(rc);
        if (subKeys)
            *subKeys = static_cast<uint32_t>(s.Int(0));
        if (values)
            *values = static_cast<uint32_t>(s.Int(1));
        return kErrorSuccess;
    });
}

long RegKey::EnumKey(uint32_t index, std::string& name) const
{
    if (!m_machine)
        return EnumOwnKey(index, name);
    // The merged list is rebuilt on every call, with one transaction per name read on either side,
    // so walking a large merged key by index costs far more than walking a single one.
    std::vector<std::string> names;
    if (const long err = MergedKeys(names))
        return err;
    if (index >= names.size())
        return kErrorNoMoreItems;
    name = names[index];
    return kErrorSuccess;
}

long RegKey::EnumValue(uint32_t index, std::string& name, uint32_t* type, std::vector<uint8_t>* data) const
{
    if (!m_machine)
        return EnumOwnValue(index, name, type, data);
    std::vector<std::string> names;
    if (const long err = MergedValues(names))
        return err;
    if (index >= names.size())
        return kErrorNoMoreItems;
    // Reading by name applies the precedence of QueryValue, so a name that both hives have yields
    // the user's type and data. The name is handed out last, once the value has been read.
    if (type || data)
        if (const long err = QueryValue(names[index], type, data))
            return err;
    name = names[index];
    return kErrorSuccess;
}

long RegKey::QueryInfo(uint32_t* subKeys, uint32_t* values) const
{
    if (!m_machine)
        return QueryOwnInfo(subKeys, values);
    // Adding the two hives' counts would count shared names twice: user values A and B with
    // machine values b and C make 3, not 4, and indexes 0 to 2 are what EnumValue accepts.
    std::vector<std::string> keys;
    std::vector<std::string> names;
    if (const long err = MergedKeys(keys))
        return err;
    if (const long err = MergedValues(names))
        return err;
    if (subKeys)
        *subKeys = static_cast<uint32_t>(keys.size());
    if (values)
        *values = static_cast<uint32_t>(names.size());
    return kErrorSuccess;
}

namespace {

// Both sides' names, each once (the user's spelling wins), in the order `read` lists them: the
// user's first, then the machine's names the user lacks.
long MergeNames(const std::function<long(int side, uint32_t index, std::string& name)>& read,
                std::vector<std::string>& names)
{
    names.clear();
    std::vector<std::string> folds;
    for (int side = 0; side < 2; ++side) {
        // A side ends at kErrorNoMoreItems. Any other error stops the merge and may leave names
        // partly filled, so callers use the list only on success.
        for (uint32_t i = 0;; ++i) {
            std::string name;
            const long err = read(side, i, name);
            if (err == kErrorNoMoreItems)
                break;
            if (err)
                return err;
            // Names are compared folded but kept as spelled: a user "Clsid" followed by a machine
            // "CLSID" leaves just "Clsid".
            std::string fold = RegDb::Fold(name);
            if (std::find(folds.begin(), folds.end(), fold) != folds.end())
                continue;
            folds.push_back(std::move(fold));
            names.push_back(std::move(name));
        }
    }
    return kErrorSuccess;
}

} // namespace

long RegKey::MergedKeys(std::vector<std::string>& names) const
{
    // m_machine must be set here; EnumKey and QueryInfo make sure of that. Sorting by fold
    // afterwards restores the order of EnumOwnKey across both sides: a user "b" and a machine "A"
    // come out as "A", "b".
    const long err = MergeNames(
        [&](int side, uint32_t i, std::string& name) {
            return side == 0 ? EnumOwnKey(i, name) : m_machine->EnumKey(i, name);
        },
        names);
    // Subkeys enumerate in name order, merged or not.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return RegDb::Fold(a) < RegDb::Fold(b); });
    return err;
}

long RegKey::MergedValues(std::vector<std::string>& names) const
{
    // Not sorted, unlike subkeys: the user's values come first in the order they were set, then
    // the machine's remaining ones in theirs.
    return MergeNames(
        [&](int side, uint32_t i, std::string& name) {
            return side == 0 ? EnumOwnValue(i, name, nullptr, nullptr) : m_machine->EnumValue(i, name);
        },
        names);
}

} // namespace plat
