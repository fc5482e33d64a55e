// Small steps shared by the CAas request files: the routing header line and reading the children of
// a reply's root element.
#pragma once

#include "inc/server/src/AasRecords.h"
#include "platform/markup/Markup.h"

#include <string>

// "x-ExpRoute-Code:routeCode=<code>,type=<type>\r\n" when both are given, else nothing.
inline std::string AasRouteLine(const std::string& routeCode, const std::string& routeType)
{
    if (routeCode.empty() || routeType.empty())
        return {};
    return "x-ExpRoute-Code:routeCode=" + routeCode + ",type=" + routeType + "\r\n";
}

// The text of the main element's first child of that name, looked up from its first child, so the
// order of the reply's elements does not matter; "" when there is none.
inline std::string AasChildText(CMarkup& xml, const char* name)
{
    xml.ResetChildPos();
    return xml.FindChildElem(name) ? xml.GetChildData() : std::string();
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
    info.strName = AasChildText(xml, "name");
    info.strVersion = AasChildText(xml, "version");
    info.strDescription = AasChildText(xml, "description");
    info.strUrl = AasChildText(xml, "url");
    info.strForceUpdate = AasChildText(xml, "forceupdate");
    info.strMd5 = AasChildText(xml, "md5");
    info.strSize = AasChildText(xml, "size");
    info.strUpdateMode = AasChildText(xml, "updateMode");
    xml.OutOfElem();
    return true;
}
