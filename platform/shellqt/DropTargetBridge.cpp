// Qt drag events to an IDropTarget (DropTargetBridge.h).
#include "platform/shellqt/DropTargetBridge.h"

#include "platform/shellqt/MimeDataObject.h"

#include <QDropEvent>

namespace {

DWORD EffectsOf(Qt::DropActions actions)
{
    DWORD effects = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction)
        effects |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction)
        effects |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction)
        effects |= DROPEFFECT_LINK;
    return effects;
}

Qt::DropAction ActionOf(DWORD effect)
{
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DWORD KeysOf(const QDropEvent* event)
{
    DWORD keys = 0;
    if (event->buttons() & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        keys |= MK_CONTROL;
    return keys;
}

} // namespace

bool CDropTargetBridge::OnEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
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
    DWORD effect = EffectsOf(drag->possibleActions());
    HRESULT hr = E_FAIL;
    if (type == QEvent::DragEnter) {
        m_target.Release();
        CComPtr<IDataObject> data;
        if (m_maker && SUCCEEDED(m_maker(&m_target)) && m_target &&
            SUCCEEDED(CMimeDataObject::FromMimeData(drag->mimeData(), &data)))
            hr = m_target->DragEnter(data.Get(), KeysOf(drag), point, &effect);
    } else if (m_target && type == QEvent::DragMove) {
        hr = m_target->DragOver(KeysOf(drag), point, &effect);
    } else if (m_target && type == QEvent::Drop) {
        CComPtr<IDataObject> data;
        if (SUCCEEDED(CMimeDataObject::FromMimeData(drag->mimeData(), &data)))
            hr = m_target->Drop(data.Get(), KeysOf(drag), point, &effect);
        m_target.Release();
    }
    const Qt::DropAction action = SUCCEEDED(hr) ? ActionOf(effect) : Qt::IgnoreAction;
    drag->setDropAction(action);
    if (action == Qt::IgnoreAction)
        drag->ignore();
    else
        drag->accept();
    return true;
}
