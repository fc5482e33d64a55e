// Test access to CCalDav's session and header reading (the class names CCalDavProbe as a friend).
#pragma once

#include "inc/CalDav/CalDav.h"

struct CCalDavProbe
{
    static tagServerBlock Session() { return CCalDav::GetHttpHeader(); }
    static void FindHeaderOption(const std::string& name, const std::string& head, std::string& value)
    {
        CCalDav::FindHeaderOption(name, head, value);
    }
};
