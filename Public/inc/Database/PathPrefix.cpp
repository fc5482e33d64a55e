// The end of the range that selects the texts beginning with a prefix, and changes over such a range.
#include "Public/inc/Database/PathPrefix.h"

#include "Public/inc/Database/SqlStatement.h"

std::string PrefixUpperBound(const std::string& prefix)
{
    std::string upper = prefix;
    while (!upper.empty() && static_cast<unsigned char>(upper.back()) == 0xFF)
        upper.pop_back();
    if (!upper.empty())
        upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
    return upper;
}

std::string BindingPrefix(const std::string& remoteId)
{
    return "/" + remoteId + "/";
}

bool ChangeUnder(CSqliteTool& db, std::string_view sql, const std::string& prefix)
{
    CSqlStatement st(db, sql);
    return st.BindPrefixRange(prefix) && st.Change();
}

bool CountUnder(CSqliteTool& db, std::string_view sql, const std::string& prefix, int& count)
{
    CSqlStatement st(db, sql);
    if (!st.BindPrefixRange(prefix) || st.Step() != CSqlStatement::EStep::Row)
        return false;
    count = st.Int(0);
    return true;
}
