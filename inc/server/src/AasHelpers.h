// Small steps shared by the CAas request files: the routing header line and reading the
// children of a reply's root element (ChildText looks each up from the first child, so the order of the
// reply's elements does not matter).
#pragma once

#include "inc/server/src/AasRecords.h"
#include "inc/server/src/XmlEntries.h"
#include "platform/markup/Markup.h"

#include <string>

// "x-ExpRoute-Code:routeCode=<code>,type=<type>\r\n" when both are given, else nothing.
inline std::string AasRouteLine(const std::string& routeCode, const std::string& routeType)
{
    if (routeCode.empty() || routeType.empty())
        return {};
    return "x-ExpRoute-Code:routeCode=" + routeCode + ",type=" + routeType + "\r\n";
}

inline bool AasHasChild(CMarkup& xml, const char* name)
{
    xml.ResetChildPos();
    return xml.FindChildElem(name);
}

// Fills info from the main element's child "clientVersion"; false (info untouched) when there is none.
inline bool AasReadClientVersion(CMarkup& xml, tagClientVersionInfo& info)
{
    if (!AasHasChild(xml, "clientVersion"))
        return false;
    xml.IntoElem();
    info.strName = ChildText(xml, "name");
    info.strVersion = ChildText(xml, "version");
    info.strDescription = ChildText(xml, "description");
    info.strUrl = ChildText(xml, "url");
    info.strForceUpdate = ChildText(xml, "forceupdate");
    info.strMd5 = ChildText(xml, "md5");
    info.strSize = ChildText(xml, "size");
    info.strUpdateMode = ChildText(xml, "updateMode");
    xml.OutOfElem();
    return true;
}
