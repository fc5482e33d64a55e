// Exact prefix matching of stored paths in SQL, with the values always bound.
//
// Stored paths are compared as bytes, case-sensitively. A subtree is selected with a range over the
// binary order: `COL >= ?1 AND COL < ?2` with ?1 = the prefix and ?2 = PrefixUpperBound(prefix). Unlike
// a LIKE pattern, no character of a name ("%", "_", "'") can widen the match, no length limit applies,
// and the comparison is case-sensitive whatever the connection's LIKE settings are.
#pragma once

#include <string>
#include <string_view>

class CSqliteTool;

// The end of the range: the prefix with its last byte below 0xFF raised by one and the bytes after it
// dropped, so that exactly the texts beginning with the prefix lie in [prefix, bound). Empty (the
// range is then empty) for a prefix made only of 0xFF bytes, which no stored path is (they begin
// with "/").
std::string PrefixUpperBound(const std::string& prefix);

// The folder path under which every item of a binding is stored: "/" + its remote id + "/".
std::string BindingPrefix(const std::string& remoteId);

// A change over the texts beginning with prefix: `sql` takes the range as ?1 and ?2.
bool ChangeUnder(CSqliteTool& db, std::string_view sql, const std::string& prefix);

// The count of a statement over the texts beginning with prefix (?1 and ?2); count is left alone when
// the statement fails.
bool CountUnder(CSqliteTool& db, std::string_view sql, const std::string& prefix, int& count);
