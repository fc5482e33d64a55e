// Mossel's registration scripts (MosselRegistration.h).
//
//   mossel.X<Name>.1      = X<Name> Class    CLSID
//   mossel.X<Name>        = X<Name> Class    CLSID, CurVer = mossel.X<Name>.1
//   NoRemove CLSID \ ForceRemove {clsid} = X<Name> Class
//       ProgID, VersionIndependentProgID, ForceRemove Programmable,
//       InprocServer32 = %MODULE% (ThreadingModel Apartment), TypeLib = {LIBID}
#include "MosselRegistration.h"

#include "MosselInterfaces.h"

namespace {

std::string Line(int depth, const std::string& text)
{
    return std::string(static_cast<size_t>(depth) * 4, ' ') + text + "\n";
}

} // namespace

// The list is built on the first call and kept for the life of the module. Each row's Name becomes
// both the string and the CLSID_ constant, so the two cannot drift apart, and the stored pointers
// stay valid because those constants have static storage.
const std::vector<CMosselClassName>& MosselRegistration::Classes()
{
#define MOSSEL_CLASS_NAME(Name, Kind, clsid, iid) CMosselClassName{#Name, &CLSID_##Name},
    static const std::vector<CMosselClassName> classes{MOSSEL_CLASSES(MOSSEL_CLASS_NAME)};
#undef MOSSEL_CLASS_NAME
    return classes;
}

// Doubles each quote inside the text and wraps the result in quotes, so It's becomes 'It''s' and
// empty text becomes ''.
std::string MosselRegistration::Quote(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    return out + "'";
}

// %APPID% is written out literally here, for the registrar to replace when it runs the script.
std::string MosselRegistration::AppId()
{
    std::string s = "HKCR\n{\n";
    // NoRemove keeps unregistering from deleting the AppID key, which other applications share.
    s += Line(1, "NoRemove AppID");
    s += Line(1, "{");
    s += Line(2, "'%APPID%' = s 'mossel'");
    s += Line(2, "'mossel.DLL'");
    s += Line(2, "{");
    s += Line(3, "val AppID = s '%APPID%'");
    s += Line(2, "}");
    s += Line(1, "}");
    s += "}\n";
    return s;
}

// The ids follow from the class name: XUser gives mossel.XUser.1 as ProgID and mossel.XUser as the
// version-independent one, whose CurVer points back to the first.
std::string MosselRegistration::ForClass(const CMosselClassName& cls)
{
    const std::string id = Quote(plat::GuidToString(*cls.clsid));
    const std::string progId = std::string("mossel.") + cls.name;
    const std::string title = Quote(std::string(cls.name) + " Class");

    std::string s = "HKCR\n{\n";
    s += Line(1, Quote(progId + ".1") + " = s " + title);
    s += Line(1, "{");
    s += Line(2, "CLSID = s " + id);
    s += Line(1, "}");
    s += Line(1, Quote(progId) + " = s " + title);
    s += Line(1, "{");
    s += Line(2, "CLSID = s " + id);
    s += Line(2, "CurVer = s " + Quote(progId + ".1"));
    s += Line(1, "}");
    // CLSID is shared by all COM servers, hence NoRemove; ForceRemove on the class's own key
    // clears stale values before it is written again.
    s += Line(1, "NoRemove CLSID");
    s += Line(1, "{");
    s += Line(2, "ForceRemove " + id + " = s " + title);
    s += Line(2, "{");
    s += Line(3, "ProgID = s " + Quote(progId + ".1"));
    s += Line(3, "VersionIndependentProgID = s " + Quote(progId));
    s += Line(3, "ForceRemove Programmable");
    s += Line(3, "InprocServer32 = s '%MODULE%'");
    s += Line(3, "{");
    s += Line(4, "val ThreadingModel = s 'Apartment'");
    s += Line(3, "}");
    s += Line(3, "TypeLib = s " + Quote(plat::GuidToString(LIBID_mosselLib)));
    s += Line(2, "}");
    s += Line(1, "}");
    s += "}\n";
    return s;
}
