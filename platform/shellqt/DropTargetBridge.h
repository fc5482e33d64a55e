// Qt's drag events over a widget handed to a module's IDropTarget, as the file manager hands a drag over
// a folder's window to the folder's drop target: the enter makes the target (the maker asks the folder
// for it), the moves and the drop go to the same target, and the action Qt reports is the effect the
// target answers (none when it fails or there is no target).
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/shell/DataObject.h"

#include <functional>

class QEvent;

class CDropTargetBridge
{
public:
    // Makes the target for a drag that enters; a failure or a null target refuses the drag.
    using Maker = std::function<HRESULT(IDropTarget** target)>;

    explicit CDropTargetBridge(Maker maker) : m_maker(std::move(maker)) {}

    // True for the four drag events (enter, move, leave, drop), which it has handled; false for others.
    bool OnEvent(QEvent* event);
    // Lets go of the target of a drag under way (the widget shows something else).
    void Reset() { m_target.Release(); }

private:
    Maker m_maker;
    CComPtr<IDropTarget> m_target;
};
