// Qt's drag actions, buttons and keys in the system's drag terms (DROPEFFECT_*, MK_*), for the drop
// bridges of this layer.
#pragma once

#include "platform/shell/DataObject.h"

#include <Qt>

DWORD DropEffectsOf(Qt::DropActions actions);
// The strongest effect as Qt's action: move, copy, link, else none.
Qt::DropAction DropActionOf(DWORD effect);
DWORD DropKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
