// Fault rules of the local cloud.
#include "localcloud/frame/Faults.h"

#include <cstring>

namespace localcloud {

namespace {

// Keeps an ordered list of fault rules and picks the one that applies to a request. Add appends a
// rule, and Take walks the list from the oldest, uses up one skip or count and hands back a copy;
// carrying out the action is left to the caller. WantsRoot tells beforehand whether a root element
// matters for a path. One mutex guards the list and the id counter, as Take changes rules while it
// searches.
struct CActionName
{
    EFaultAction action;
    const char* name;
};

// ParseAction and ActionName both search this table, so a new action needs an entry here, or no
// name selects it and it is shown as "?".
constexpr CActionName kActions[] = {
    {EFaultAction::Status, "status"},   {EFaultAction::Result, "result"},
    {EFaultAction::Cut, "cut"},         {EFaultAction::CutRequest, "cut-request"},
    {EFaultAction::Delay, "delay"},     {EFaultAction::Drop, "drop"},
    {EFaultAction::Garbage, "garbage"}, {EFaultAction::IgnoreRange, "ignore-range"},
    {EFaultAction::Gzip, "gzip"},       {EFaultAction::Slow, "slow"},
    {EFaultAction::Corrupt, "corrupt"}, {EFaultAction::OverlongRange, "overlong-range"},
};

} // namespace

int64_t CFaults::Add(CFault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The caller's id and hits are overwritten. Clear does not reset the counter, so ids are not
    // reused.
    fault.id = m_nextId++;
    fault.hits = 0;
    m_rules.push_back(std::move(fault));
    return m_rules.back().id;
}

void CFaults::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
}

std::vector<CFault> CFaults::List() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rules;
}

bool CFaults::PathMatches(const std::string& pattern, const std::string& path)
{
    // "/up*" compares three characters: "/upload" matches and "/u" does not. A lone "*" matches
    // every path.
    if (!pattern.empty() && pattern.back() == '*')
        return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == path;
}

std::optional<CFault> CFaults::Take(const std::string& path, const std::string& root, bool requestCut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if ((it->action == EFaultAction::CutRequest) != requestCut || !PathMatches(it->path, path))
            continue;
        // A request cut is matched before the body is read, so the rule's root is not compared.
        if (!requestCut && !it->root.empty() && it->root != root)
            continue;
        // A skipped request still goes on to later rules. With skip 2 and count 1, two matching
        // requests pass this rule, the third takes it and the rule is removed.
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        ++it->hits;
        // Copied before the erase below, which would leave the iterator invalid. A count of 0 is
        // not decremented, so that rule stays until Clear.
        CFault taken = *it;
        if (it->count > 0 && --it->count == 0)
            m_rules.erase(it);
        return taken;
    }
    return std::nullopt;
}

bool CFaults::WantsRoot(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const CFault& rule : m_rules)
        if (!rule.root.empty() && PathMatches(rule.path, path))
            return true;
    return false;
}

bool CFaults::ParseAction(const std::string& name, EFaultAction& action)
{
    for (const CActionName& entry : kActions)
        if (name == entry.name) {
            action = entry.action;
            return true;
        }
    return false;
}

const char* CFaults::ActionName(EFaultAction action)
{
    for (const CActionName& entry : kActions)
        if (entry.action == action)
            return entry.name;
    return "?";
}

std::string CFaults::DefaultGarbage()
{
    static const char text[] = "\x01\x7f garbage from the local cloud, not XML <<<&&&\xff\xfe";
    // The length is given explicitly, with the terminator counted by sizeof left out.
    return std::string(text, sizeof text - 1);
}

} // namespace localcloud
