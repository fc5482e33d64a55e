// What the module's exports do: the registration scripts (the module's own entries: AppID, the context
// menu under "*", "Directory", "Directory\Background" and "Folder", its Approved entry, the six overlay
// identifiers; and each class's keys and ProgIDs), run in either direction through the registrar, and
// DllInstall's per-user switch. Keys above the module's own ("*\shellex\ContextMenuHandlers",
// "ShellIconOverlayIdentifiers", ...) are never removed.
//
// There is no type library on this platform: the classes carry no "TypeLib" or "Programmable" keys.
#pragma once

#include "platform/com/ClassRegistrar.h"

#include <string>

class CTansyShellExModule
{
public:
    static std::string ModuleScript();
    static std::string ClassScript(size_t index);

    // The module script, then each class in map order; the first failure ends the run.
    static HRESULT RegisterServer(const std::string& modulePath, RegScope classes);
    // Each class, then the module script. With stopAtFailure the first failure ends the run; without,
    // every step runs (the clean-up after a failed registration) and the first failure is returned.
    static HRESULT UnregisterServer(const std::string& modulePath, RegScope classes, bool stopAtFailure = true);
    // "user" (any case, nothing more) registers per user; a failed registration is undone.
    static HRESULT Install(bool install, const char16_t* commandLine, const std::string& modulePath);
};
