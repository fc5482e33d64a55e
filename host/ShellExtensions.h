// CShellExtensions: the handlers registered for a kind of item, as the file manager finds them: under
// HKCR "<class key>\shellex\<kind>" (kind "ContextMenuHandlers", "CopyHookHandlers",
// "PropertySheetHandlers"), one subkey per handler named by its class id, or named freely with the class
// id as its default value. The class keys of an item: "*" and "AllFilesystemObjects" for a file,
// "Directory", "Folder" and "AllFilesystemObjects" for a folder, "Directory\Background" for a folder's
// empty space, "CLSID\{id}" for a namespace root.
#pragma once

#include "platform/com/Guid.h"

#include <string>
#include <vector>

class CShellExtensions
{
public:
    static constexpr char kContextMenu[] = "ContextMenuHandlers";
    static constexpr char kCopyHook[] = "CopyHookHandlers";
    static constexpr char kPropertySheet[] = "PropertySheetHandlers";

    // The handlers' class ids in the class keys' order, each once.
    static std::vector<CLSID> Handlers(const std::vector<std::string>& classKeys, const char* kind);

    static std::vector<std::string> FileKeys() { return {"*", "AllFilesystemObjects"}; }
    static std::vector<std::string> FolderKeys() { return {"Directory", "Folder", "AllFilesystemObjects"}; }
    static std::vector<std::string> BackgroundKeys() { return {"Directory\\Background"}; }
    static std::vector<std::string> ClassKeys(REFCLSID clsid) { return {"CLSID\\" + plat::GuidToString(clsid)}; }
};
