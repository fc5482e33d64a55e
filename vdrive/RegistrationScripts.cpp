// The drive's registration scripts (RegistrationScripts.h).
#include "RegistrationScripts.h"

#include "platform/com/Guid.h"

namespace {

// Attributes of the namespace roots: has subfolders, file system, folder, file-system ancestor,
// browsable, storage ancestor, drop target.
constexpr char kRootAttributes[] = "4169138432";

// One script line, indented four spaces per depth. The depth is layout only: nesting comes from
// the braces in the text, which the callers must balance.
std::string Line(int depth, const std::string& text)
{
    return std::string(static_cast<size_t>(depth) * 4, ' ') + text + "\n";
}

// The two namespace roots' entries under HKLM: the MyComputer namespace key and the Approved value.
std::string MachineEntries(const std::string& id, const std::string& display)
{
    const std::string q = RegistrationScripts::Quote(display);
    std::string s = "HKLM\n{\n";
    // Opens three braces on this line and one on the next; the "} } } }" at the end closes these
    // four. The keys belong to the system and are marked NoRemove, so that unregistering leaves
    // them in place.
    s += Line(1, "NoRemove Software { NoRemove Microsoft { NoRemove Windows { NoRemove CurrentVersion");
    s += Line(1, "{");
    s += Line(2, "NoRemove Explorer { NoRemove MyComputer { NoRemove NameSpace");
    s += Line(2, "{");
    s += Line(3, "ForceRemove " + RegistrationScripts::Quote(id) + " = s " + q);
    s += Line(2, "} } }");
    s += Line(2, "NoRemove 'Shell Extensions' { NoRemove Approved");
    s += Line(2, "{");
    s += Line(3, "val " + RegistrationScripts::Quote(id) + " = s " + q);
    s += Line(2, "} }");
    s += Line(1, "} } } }");
    s += "}\n";
    return s;
}

} // namespace

// "it's" becomes 'it''s' and an empty text becomes ''. Without the doubling, a quote inside a name
// would end the text early and the rest would be read as script.
std::string RegistrationScripts::Quote(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    out.push_back('\'');
    return out;
}

std::string RegistrationScripts::AppId()
{
    std::string s = "HKCR\n{\n";
    s += Line(1, "NoRemove AppID");
    s += Line(1, "{");
    s += Line(2, "'%APPID%' = s 'Lumenfold'");
    s += Line(2, "'Lumenfold.DLL'");
    s += Line(2, "{");
    s += Line(3, "val AppID = s '%APPID%'");
    s += Line(2, "}");
    s += Line(1, "}");
    s += "}\n";
    return s;
}

// Builds one class's script: the two ProgIDs, the CLSID key with what cls.extra asks for, then any
// keys outside CLSID. A NamespaceRoot entry must have displayName and infoTip set, as both are
// turned into strings without a null check.
std::string RegistrationScripts::ForClass(const CLumenfoldClass& cls)
{
    const std::string id = plat::GuidToString(*cls.clsid);
    const std::string progId = cls.progId;
    const std::string title = Quote(std::string(cls.name) + " Class");
    // Already quoted here, so it goes into the script as it is; quoting it again would double its
    // quotes.
    const std::string display = cls.displayName ? Quote(cls.displayName) : title;

    std::string s = "HKCR\n{\n";
    s += Line(1, Quote(progId + ".1") + " = s " + title);
    s += Line(1, "{");
    s += Line(2, "CLSID = s " + Quote(id));
    s += Line(1, "}");
    s += Line(1, Quote(progId) + " = s " + title);
    s += Line(1, "{");
    s += Line(2, "CLSID = s " + Quote(id));
    s += Line(2, "CurVer = s " + Quote(progId + ".1"));
    s += Line(1, "}");
    // All COM classes share this key, so it must survive unregistering; only the class's own key
    // below is ForceRemove.
    s += Line(1, "NoRemove CLSID");
    s += Line(1, "{");
    s += Line(2, "ForceRemove " + Quote(id) + " = s " + display);
    s += Line(2, "{");
    if (cls.extra == ClassExtra::PropertyDlg)
        s += Line(3, "val AppID = s '%APPID%'");
    if (cls.extra == ClassExtra::NamespaceRoot)
        s += Line(3, "val InfoTip = s " + Quote(cls.infoTip));
    s += Line(3, "ProgID = s " + Quote(progId + ".1"));
    s += Line(3, "VersionIndependentProgID = s " + Quote(progId));
    if (cls.extra != ClassExtra::PropertyDlg)
        s += Line(3, "ForceRemove Programmable");
    s += Line(3, "InprocServer32 = s '%MODULE%'");
    s += Line(3, "{");
    s += Line(4, "val ThreadingModel = s 'Apartment'");
    s += Line(3, "}");
    s += Line(3, "TypeLib = s " + Quote(kLumenfoldLibId));
    if (cls.extra == ClassExtra::NamespaceRoot) {
        s += Line(3, "ForceRemove ShellFolder");
        s += Line(3, "{");
        // The decimal text equals 0xF8800100. Its top bit is set, so the value fits a DWORD but
        // not a signed 32-bit number.
        s += Line(4, std::string("val Attributes = d '") + kRootAttributes + "'");
        s += Line(4, "val PinToNameSpaceTree = s ''");
        s += Line(3, "}");
        // For icon index 3 the value ends in ",3" after the module's path.
        s += Line(3, "DefaultIcon = s '%MODULE%," + std::to_string(cls.iconIndex) + "'");
    }
    s += Line(2, "}");
    // Still inside the CLSID block, so each root's key opens beside this class's. NoRemove keeps
    // the root when the menu is unregistered. A root's own script recreates its key with
    // ForceRemove, so the roots must be registered before this class or the handler is lost.
    if (cls.extra == ClassExtra::TopContextMenu) {
        for (const CLumenfoldClass& root : LumenfoldClasses()) {
            if (root.extra != ClassExtra::NamespaceRoot)
                continue;
            s += Line(2, "NoRemove " + Quote(plat::GuidToString(*root.clsid)) + " = s " + Quote(root.displayName));
            s += Line(2, "{");
            s += Line(3, "ForceRemove shellex { ForceRemove ContextMenuHandlers { ForceRemove " + Quote(id) + " } }");
            s += Line(2, "}");
        }
    }
    // Closes CLSID first: the Directory keys that follow sit directly under HKCR.
    s += Line(1, "}");
    if (cls.extra == ClassExtra::CopyHook) {
        s += Line(1, "NoRemove Directory { NoRemove shellex { NoRemove CopyHookHandlers");
        s += Line(1, "{");
        s += Line(2, "ForceRemove " + Quote(id) + " = s " + Quote(id));
        s += Line(2, "{");
        s += Line(3, "val " + Quote(id) + " = s 'Brindle同步盘 支持ICopyHook'");
        s += Line(2, "}");
        s += Line(1, "} } }");
    }
    s += "}\n";
    // A second top-level block, for HKLM. It gets the plain display name because MachineEntries
    // quotes it itself.
    if (cls.extra == ClassExtra::NamespaceRoot)
        s += MachineEntries(id, cls.displayName);
    return s;
}
