// CLocalFileOps: the local view's copy, move and delete of files and folders. Before each folder is
// copied, moved or deleted the registered copy hooks are asked (CCopyHooks): their "no" skips that
// folder, their "cancel" stops the rest. Nothing is overwritten: a copy into the folder it came from
// gets the name "<name> - 副本", any other clash is reported and skipped. A delete moves the item to
// the desktop's trash.
#pragma once

#include "platform/shell/ShellTypes.h"

#include <string>
#include <vector>

class CCopyHooks;

struct SFileOpResult
{
    int done = 0;
    int skipped = 0;   // refused by a copy hook
    bool cancelled = false;
    std::vector<std::string> failed; // the items that could not be done
};

class CLocalFileOps
{
public:
    CLocalFileOps(HWND owner, CCopyHooks& hooks) : m_owner(owner), m_hooks(hooks) {}

    SFileOpResult Copy(const std::vector<std::string>& sources, const std::string& folder);
    SFileOpResult Move(const std::vector<std::string>& sources, const std::string& folder);
    SFileOpResult Delete(const std::vector<std::string>& paths);

private:
    SFileOpResult Transfer(UINT operation, const std::vector<std::string>& sources, const std::string& folder);
    // IDYES when the item may be worked on (files need no asking).
    UINT Ask(UINT operation, const std::string& source, const std::string& destination);

    HWND m_owner;
    CCopyHooks& m_hooks;
};
