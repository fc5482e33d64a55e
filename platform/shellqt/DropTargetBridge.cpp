// Qt drag events to an IDropTarget (DropTargetBridge.h).
#include "platform/shellqt/DropTargetBridge.h"

#include "platform/shellqt/DropConvert.h"
#include "platform/shellqt/MimeDataObject.h"

#include <QDropEvent>

// The effect goes both ways: it starts as what the source allows and comes back as what the target
// chose, so a drag offering copy and move that the target answers with copy is reported as Qt's
// copy action. hr starts as a failure, which makes a move or a drop without a target end as
// IgnoreAction.
bool CDropTargetBridge::OnEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    // Handled before the cast below, because Qt's leave event is not a QDropEvent and carries no
    // position or data.
    if (type == QEvent::DragLeave) {
        if (m_target)
            m_target->DragLeave();
        m_target.Release();
        return true;
    }
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drag = static_cast<QDropEvent*>(event);
    const QPoint at = drag->position().toPoint();
    const POINTL point{at.x(), at.y()};
    DWORD effect = DropEffectsOf(drag->possibleActions());
    HRESULT hr = E_FAIL;
    if (type == QEvent::DragEnter) {
        // A new enter replaces a target still held from an earlier drag.
        m_target.Release();
        CComPtr<IDataObject> data;
        if (m_maker && SUCCEEDED(m_maker(&m_target)) && m_target &&
            SUCCEEDED(CMimeDataObject::FromMimeData(drag->mimeData(), &data)))
            hr = m_target->DragEnter(data.Get(), DropKeysOf(drag->buttons(), drag->modifiers()), point, &effect);
    } else if (m_target && type == QEvent::DragMove) {
        hr = m_target->DragOver(DropKeysOf(drag->buttons(), drag->modifiers()), point, &effect);
    } else if (m_target && type == QEvent::Drop) {
        CComPtr<IDataObject> data;
        if (SUCCEEDED(CMimeDataObject::FromMimeData(drag->mimeData(), &data)))
            hr = m_target->Drop(data.Get(), DropKeysOf(drag->buttons(), drag->modifiers()), point, &effect);
        m_target.Release();
    }
    const Qt::DropAction action = SUCCEEDED(hr) ? DropActionOf(effect) : Qt::IgnoreAction;
    drag->setDropAction(action);
    if (action == Qt::IgnoreAction)
        drag->ignore();
    else
        drag->accept();
    return true;
}
