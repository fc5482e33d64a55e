// Test access to CIMsg's session (the class names CMsgProbe as a friend).
#pragma once

#include "inc/server/src/IMsg.h"

struct CMsgProbe
{
    static tagServerBlock Session() { return CIMsg::Session(); }
};
