// Test access to CICatalog's session (the class names CCatalogProbe as a friend).
#pragma once

#include "inc/server/src/ICatalog.h"

struct CCatalogProbe
{
    static tagServerBlock Session() { return CICatalog::Session(); }
};
