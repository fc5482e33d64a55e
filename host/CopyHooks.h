// CCopyHooks: the copy-hook handlers registered under HKCR "Directory\shellex\CopyHookHandlers", asked
// before the local view copies, moves, renames or deletes a folder, as the file manager asks them.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/shell/ShellExt.h"

#include <string>
#include <vector>

class CCopyHooks
{
public:
    // Loads the registered handlers (those that cannot be made are left out).
    CCopyHooks();

    // Asks each handler in turn: IDYES when all agree, else the first IDNO (skip this folder) or
    // IDCANCEL (stop the operation). destination is empty for a delete.
    UINT Ask(HWND owner, UINT operation, const std::string& source, DWORD sourceAttributes,
             const std::string& destination, DWORD destinationAttributes);
    size_t Count() const { return m_hooks.size(); }

private:
    std::vector<CComPtr<ICopyHookW>> m_hooks;
};
