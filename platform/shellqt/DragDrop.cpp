/*
 * Bridges OLE-style drag and drop to Qt in both directions. For incoming drags, a filter object on
 * the widget turns Qt's drag events into IDropTarget calls and the returned effect into a Qt
 * action. For outgoing drags, DoDragDrop wraps the data object as mime data, runs a QDrag until it
 * ends and turns the outcome into an OLE result. Three small converters translate actions, effects
 * and key states for both sides.
 */
#include "platform/shellqt/DragDrop.h"

#include "platform/com/ComPtr.h"
#include "platform/shellqt/DataObjectMime.h"
#include "platform/shellqt/DropConvert.h"
#include "platform/shellqt/MimeDataObject.h"
#include "platform/shellqt/WidgetHandle.h"

#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace {

// CDropFilter declares no Q_OBJECT, so findChild can't tell its type from a plain QObject; this
// name is what identifies the filter, and no other direct child of the widget may use it.
constexpr char kFilterName[] = "tansy_drop_target";

// The registered target of one widget: a child object filtering the widget's drag events.
class CDropFilter : public QObject
{
public:
    // The widget is the parent, so the filter dies with it and releases the target. Without
    // setAcceptDrops Qt would deliver no drag events to filter.
    CDropFilter(QWidget* widget, IDropTarget* target) : QObject(widget), m_widget(widget), m_target(target)
    {
        setObjectName(QString::fromLatin1(kFilterName));
        widget->setAcceptDrops(true);
        widget->installEventFilter(this);
    }

protected:
    // Returns true for the drag events it handles, which keeps them from the widget's own
    // handlers; other events pass through.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_widget)
            return false;
        const QEvent::Type type = event->type();
        // Handled before the cast below, because a leave event is not a QDropEvent and carries no
        // position or actions.
        if (type == QEvent::DragLeave) {
            m_target->DragLeave();
            return true;
        }
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto* drag = static_cast<QDropEvent*>(event);
        const QPoint screen = m_widget->mapToGlobal(drag->position().toPoint());
        const POINTL point{screen.x(), screen.y()};
        const DWORD keys = DropKeysOf(drag->buttons(), drag->modifiers());
        // Goes in as the effects the source allows and comes back as the target's choice.
        DWORD effect = DropEffectsOf(drag->possibleActions());
        // Stays a failure when the mime data can't be turned into a data object; the drag is then
        // refused without calling the target.
        HRESULT hr = E_FAIL;
        // DragOver gets no data object, so a target that needs the data while moving must keep
        // what it learned in DragEnter.
        if (type == QEvent::DragMove) {
            hr = m_target->DragOver(keys, point, &effect);
        } else {
            CComPtr<IDataObject> data;
            if (SUCCEEDED(CMimeDataObject::FromMimeData(drag->mimeData(), &data)))
                hr = type == QEvent::DragEnter ? m_target->DragEnter(data.Get(), keys, point, &effect)
                                               : m_target->Drop(data.Get(), keys, point, &effect);
        }
        // The mask drops effects the source never offered: with copy and link offered, a target
        // answering move | copy ends up with copy.
        const Qt::DropAction action = SUCCEEDED(hr) ? DropActionOf(effect & DropEffectsOf(drag->possibleActions())) : Qt::IgnoreAction;
        if (action == Qt::IgnoreAction) {
            drag->setDropAction(Qt::IgnoreAction);
            drag->ignore();
        } else {
            drag->setDropAction(action);
            drag->accept();
        }
        return true;
    }

private:
    QWidget* m_widget;
    CComPtr<IDropTarget> m_target;
};

// Looks at direct children only; a deeper search could return the filter of a nested widget. A
// null widget gives null, which RevokeDragDrop relies on for an unknown window.
CDropFilter* FilterOf(QWidget* widget)
{
    return widget ? widget->findChild<CDropFilter*>(QString::fromLatin1(kFilterName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// The data of a drag: asks the source whether the drag goes on once the button is up, before the
// target reads the first format.
class CDragMime : public CDataObjectMime
{
public:
    CDragMime(IDataObject* data, IDropSource* source) : CDataObjectMime(data), m_source(source) {}

    // Asks at most once, and later calls keep the first answer. DoDragDrop calls it again after
    // the drag, with escape set when no action came back, which matters only if no read has asked
    // before.
    void AskSource(bool escape) const
    {
        if (m_asked || !m_source)
            return;
        // Set before the call, so a read that the source triggers from inside QueryContinueDrag
        // doesn't ask again.
        m_asked = true;
        m_result = m_source->QueryContinueDrag(escape ? 1 : 0,
                                               DropKeysOf(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers()));
    }
    HRESULT Result() const { return m_result; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        // Reads made while the left button is still down, such as a target looking at the data on
        // hover, must not use up the single question.
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
            AskSource(false);
        return CDataObjectMime::retrieveData(mimeType, type);
    }

private:
    CComPtr<IDropSource> m_source;
    mutable bool m_asked = false;
    mutable HRESULT m_result = S_OK;
};

} // namespace

DWORD DropEffectsOf(Qt::DropActions actions)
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

// Picks one action when several bits are set, in the order move, copy, link: copy | link gives
// copy. No known bit gives IgnoreAction.
Qt::DropAction DropActionOf(DWORD effect)
{
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DWORD DropKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    DWORD keys = 0;
    if (buttons & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (modifiers & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        keys |= MK_CONTROL;
    if (modifiers & Qt::AltModifier)
        keys |= MK_ALT;
    return keys;
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target)
{
    QWidget* widget = WidgetOf(window);
    if (!widget || !target)
        return E_INVALIDARG;
    // One target per widget: a second filter would share the name, and the lookup could find only
    // one of them.
    if (FilterOf(widget))
        return DRAGDROP_E_ALREADYREGISTERED;
    // Not leaked: the widget owns the filter until RevokeDragDrop or its own end.
    new CDropFilter(widget, target);
    return S_OK;
}

HRESULT RevokeDragDrop(HWND window)
{
    CDropFilter* filter = FilterOf(WidgetOf(window));
    if (!filter)
        return DRAGDROP_E_NOTREGISTERED;
    // Deleting the QObject also takes it out of the widget's event filters, and its CComPtr
    // releases the target.
    delete filter;
    return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect)
{
    // Cleared before the arguments are checked, so each failure or cancel leaves the caller with
    // no effect.
    if (effect)
        *effect = DROPEFFECT_NONE;
    if (!data || !source || !effect)
        return E_INVALIDARG;
    auto* mime = new CDragMime(data, source);
    // Parent of the drag, which in turn owns the mime data, so one delete ends all three.
    QPointer<QObject> owner = new QObject;
    auto* drag = new QDrag(owner);
    drag->setMimeData(mime);
    Qt::DropActions actions;
    if (okEffects & DROPEFFECT_COPY)
        actions |= Qt::CopyAction;
    if (okEffects & DROPEFFECT_MOVE)
        actions |= Qt::MoveAction;
    if (okEffects & DROPEFFECT_LINK)
        actions |= Qt::LinkAction;
    // Blocks until the drag ends; target events and data reads run inside this call.
    const Qt::DropAction action = drag->exec(actions);
    // The drag is over: a source not asked yet (no data was read) is asked now.
    mime->AskSource(action == Qt::IgnoreAction);
    // Copied now because deleting owner destroys mime.
    const HRESULT answer = mime->Result();
    delete owner.data(); // the drag and its data with it
    // The source's cancel wins even when Qt reports an action, since the target may have accepted
    // before the answer was looked at.
    if (action == Qt::IgnoreAction || answer == DRAGDROP_S_CANCEL)
        return DRAGDROP_S_CANCEL;
    *effect = DropEffectsOf(action);
    return DRAGDROP_S_DROP;
}
