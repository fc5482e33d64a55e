// Test access to the sessions of CIShare and CIOutLink (each class names its probe as a friend).
#pragma once

#include "inc/server/src/IOutLink.h"
#include "inc/server/src/IShare.h"

struct CShareProbe
{
    static tagServerBlock Session() { return CIShare::Session(); }
};

struct COutLinkProbe
{
    static tagServerBlock Session() { return CIOutLink::Session(); }
};
