// The clipboard calls the modules make (copy and cut put a data object there, paste reads it), over
// Qt's clipboard. They need a QGuiApplication and its thread; without one they answer
// CLIPBRD_E_CANT_OPEN.
#pragma once

#include "platform/shell/DataObject.h"

// Puts data on the clipboard (read lazily, see CDataObjectMime); null empties it.
HRESULT OleSetClipboard(IDataObject* data);
// The clipboard's contents as a data object (the original object when this process put it there);
// S_OK with *out set, or E_FAIL when the clipboard is empty.
HRESULT OleGetClipboard(IDataObject** out);
