// Mossel's registration scripts, in the registrar's syntax (platform/com/Registrar.h): the
// application id's script and one script per class, written from the class table. %MODULE% is the
// module's path and %APPID% its application id.
#pragma once

#include "platform/com/Guid.h"

#include <string>
#include <vector>

struct CMosselClassName
{
    const char* name; // X<Name>
    const CLSID* clsid;
};

class MosselRegistration
{
public:
    // The 29 classes in object-map order.
    static const std::vector<CMosselClassName>& Classes();
    static std::string AppId();
    static std::string ForClass(const CMosselClassName& cls);
    // text in the scripts' quotes ('' for a quote).
    static std::string Quote(const std::string& text);
};
