// The drive's registration scripts in the registrar's syntax (platform/com/Registrar.h): the AppID's
// and one per class. Texts are UTF-8 as the registry store keeps them; %MODULE% and %APPID% are left
// for the registrar to replace.
#pragma once

#include "LumenfoldClasses.h"

#include <string>

class RegistrationScripts
{
public:
    static std::string AppId();
    static std::string ForClass(const CLumenfoldClass& cls);
    // A text as the scripts quote it ('' for a quote): for names, texts and replacement values.
    static std::string Quote(const std::string& text);
};
