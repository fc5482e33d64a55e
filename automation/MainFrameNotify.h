// XMainFrame's sendNotify: the page's onNotify callback called as callback(name, val) (DISPID 0, the
// arguments last first) and its answer as a number. An integer or a floating number answers its value
// (a script's number may come as either); anything else (a text, an object, nothing, a failed call)
// answers 0, never the bits of a pointer.
#pragma once

#include "platform/com/AutoTypes.h"

struct IDispatch;

namespace mossel {

LONG CallNotify(IDispatch* callback, BSTR name, BSTR val);

} // namespace mossel
