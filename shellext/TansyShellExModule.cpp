// The module's registration (TansyShellExModule.h).
#include "TansyShellExModule.h"

#include "TansyShellExClasses.h"

#include "platform/com/Registrar.h"

namespace {

// Stored as data under the menu's id in two kinds of place: each handler key built by MenuHandler,
// and the Approved list.
constexpr char kMenuText[] = "Brindle同步盘 支持";

// Wraps the text in single quotes and doubles each quote inside it, so a'b becomes 'a''b' and
// cannot end the script literal early.
std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    return out + "'";
}

// The menu's handler key under one class key's "shellex\ContextMenuHandlers" (the path's keys kept).
std::string MenuHandler(const std::vector<std::string>& path, const std::string& id)
{
    // Both strings grow in step, so each key opened is closed again. For {"Directory",
    // "Background"} open holds two NoRemove keys with their braces and close holds "} } ".
    std::string open;
    std::string close;
    for (const std::string& key : path) {
        open += "NoRemove " + Quote(key) + " { ";
        close += "} ";
    }
    // NoRemove protects the keys shared with other programs when the script runs for removal;
    // ForceRemove stands on the id's key alone, which belongs to this module.
    return "    " + open + "NoRemove shellex { NoRemove ContextMenuHandlers { ForceRemove " + Quote(id) +
           " = s '' { val " + Quote(id) + " = s " + Quote(kMenuText) + " } } } " + close + "\n";
}

CRegistrar::Replacements Replacements(const std::string& modulePath)
{
    // Inside quotes in the scripts: a quote in the module's path is doubled.
    const std::string quoted = Quote(modulePath);
    // The outer quotes are cut off because ClassScript already writes '%MODULE%' between quotes. A
    // path /o'x.so is quoted as '/o''x.so' and goes in as /o''x.so.
    return {{"APPID", kTansyShellExAppId}, {"MODULE", quoted.substr(1, quoted.size() - 2)}};
}

bool IsUser(const char16_t* commandLine)
{
    static constexpr char16_t kUser[] = u"user";
    if (!commandLine)
        return false;
    // The terminator is compared like any other character, so the whole text must match: "USER"
    // passes, "use" fails at index 3 and "users" at index 4. The index cannot run past kUser,
    // since index 4 returns either way.
    for (size_t i = 0;; ++i) {
        char16_t c = commandLine[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kUser[i])
            return false;
        if (!c)
            return true;
    }
}

} // namespace

// The text is the same for registering and unregistering; the direction is the flag given to
// CRegistrar::Run. Anything added here is therefore also processed on removal, so shared parent
// keys need NoRemove.
std::string CTansyShellExModule::ModuleScript()
{
    const std::string menu = plat::GuidToString(CLSID_TansyShellMenu);
    std::string s = "HKCR\n{\n";
    s += "    NoRemove AppID\n    {\n";
    s += "        '%APPID%' = s 'TansyShellEx'\n";
    s += "        'TansyShellEx.DLL' { val AppID = s '%APPID%' }\n";
    s += "    }\n";
    s += MenuHandler({"*"}, menu);
    s += MenuHandler({"Directory"}, menu);
    s += MenuHandler({"Directory", "Background"}, menu);
    s += MenuHandler({"Folder"}, menu);
    s += "}\nHKLM\n{\n";
    s += "    NoRemove SOFTWARE { NoRemove Microsoft { NoRemove Windows { NoRemove CurrentVersion\n    {\n";
    s += "        NoRemove 'Shell Extensions' { NoRemove Approved { ForceRemove " + Quote(menu) + " = s '' { val " +
         Quote(menu) + " = s " + Quote(kMenuText) + " } } }\n";
    s += "        NoRemove Explorer { NoRemove ShellIconOverlayIdentifiers\n        {\n";
    // Classes with a null overlayName get no identifier here; their other keys come from
    // ClassScript.
    for (const CTansyShellExClass& cls : TansyShellExClasses())
        if (cls.overlayName)
            s += "            ForceRemove " + Quote(cls.overlayName) + " = s " + Quote(plat::GuidToString(*cls.clsid)) + "\n";
    s += "        } }\n";
    s += "    } } } }\n}\n";
    return s;
}

// The index must be below TansyShellExClasses().size(), as both calling loops ensure; it is not
// checked here.
std::string CTansyShellExModule::ClassScript(size_t index)
{
    const CTansyShellExClass& cls = TansyShellExClasses()[index];
    const std::string id = Quote(plat::GuidToString(*cls.clsid));
    const std::string progId = std::string("TansyShellEx.") + cls.name;
    const std::string title = Quote(std::string(cls.name) + " Class");
    std::string s = "HKCR\n{\n";
    // The versioned ProgID ends in ".1"; the plain one below names it through CurVer, so the two
    // must change together, as must the ProgID values under the class's CLSID key.
    s += "    " + Quote(progId + ".1") + " = s " + title + " { CLSID = s " + id + " }\n";
    s += "    " + Quote(progId) + " = s " + title + " { CLSID = s " + id + " CurVer = s " + Quote(progId + ".1") + " }\n";
    s += "    NoRemove CLSID\n    {\n";
    s += "        ForceRemove " + id + " = s " + title + "\n        {\n";
    s += "            ProgID = s " + Quote(progId + ".1") + "\n";
    s += "            VersionIndependentProgID = s " + Quote(progId) + "\n";
    s += "            InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }\n";
    s += "        }\n    }\n}\n";
    return s;
}

HRESULT CTansyShellExModule::RegisterServer(const std::string& modulePath, RegScope classes)
{
    const CRegistrar::Replacements replacements = Replacements(modulePath);
    HRESULT hr = CRegistrar::Run(ModuleScript(), replacements, true, classes);
    // The loop condition also tests the module script's result: if that failed, no class script
    // runs and its error is returned.
    for (size_t i = 0; SUCCEEDED(hr) && i < TansyShellExClasses().size(); ++i)
        hr = CRegistrar::Run(ClassScript(i), replacements, true, classes);
    return hr;
}

HRESULT CTansyShellExModule::UnregisterServer(const std::string& modulePath, RegScope classes, bool stopAtFailure)
{
    const CRegistrar::Replacements replacements = Replacements(modulePath);
    HRESULT first = S_OK;
    for (size_t i = 0; i < TansyShellExClasses().size(); ++i) {
        const HRESULT hr = CRegistrar::Run(ClassScript(i), replacements, false, classes);
        // Keeps the earliest error while later steps go on; a later failure does not replace it.
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
        if (FAILED(hr) && stopAtFailure)
            return hr;
    }
    const HRESULT hr = CRegistrar::Run(ModuleScript(), replacements, false, classes);
    // The module script's own result counts when no class failed before it. With stopAtFailure
    // set, a class failure has already returned above.
    return SUCCEEDED(first) ? hr : first;
}

HRESULT CTansyShellExModule::Install(bool install, const char16_t* commandLine, const std::string& modulePath)
{
    // Null, empty or any other text selects RegScope::Classes; it is not an error.
    const RegScope classes = IsUser(commandLine) ? RegScope::User : RegScope::Classes;
    if (!install)
        return UnregisterServer(modulePath, classes);
    const HRESULT hr = RegisterServer(modulePath, classes);
    // Registration may have stopped halfway, so some keys may not exist; passing false lets the
    // clean-up go on past failures. Its result is dropped so that the caller gets the registration
    // error.
    if (FAILED(hr))
        UnregisterServer(modulePath, classes, false);
    return hr;
}
