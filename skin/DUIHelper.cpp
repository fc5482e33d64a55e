// The skin helpers (DUIHelper.h): thin, null-tolerant calls on the widgets of a built form.
#include "skin/DUIHelper.h"

#include "skin/DUIIconText.h"
#include "skin/DUIListView.h"
#include "skin/SkinFormHook.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>

namespace {

// Value and text are kept under own roles because an item shown through a form has an empty
// display text; DUIItemGetText reads the role, not the display text.
constexpr int kItemValueRole = Qt::UserRole;
constexpr int kItemTextRole = Qt::UserRole + 1;

// Posts a click inside an item's form to the list's window, naming the item and the button.
void HookItemButtons(QListWidget* list, QListWidgetItem* item, QWidget* itemForm)
{
    // Covers the buttons the form has now; one added later is not connected. With the list as
    // context object, the connections end when the list is destroyed.
    for (QAbstractButton* button : itemForm->findChildren<QAbstractButton*>())
        QObject::connect(button, &QAbstractButton::clicked, list, [list, item, button] {
            // The owner is looked up at click time, so it may be set after the rows are built;
            // without one the click is dropped. Posting lets the click finish before the notice is
            // handled, so a handler may delete this row. The row number is also taken now, so it
            // stays right after earlier insertions or deletions.
            QObject* owner = list->property(CSkinFormHook::kListOwnerProperty).value<QObject*>();
            if (owner)
                QCoreApplication::postEvent(owner, new CUIMsgEvent(tagDUILVNotify{
                                                       DUI_LVN_ITEMCTRLCLICK, list, item,
                                                       reinterpret_cast<intptr_t>(button), list->row(item)}));
        });
}

// Reports a double click on a named control of an item's form (a path, a name) as the button clicks
// are reported, with the control as value.
class CItemDoubleClicks : public QObject
{
public:
    // The list is the parent and frees this object. The item is merely referenced, not owned.
    CItemDoubleClicks(QListWidget* list, QListWidgetItem* item) : QObject(list), m_list(list), m_item(item) {}

    // Returns false in both cases, so the control still handles the double click itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        QObject* owner = m_list->property(CSkinFormHook::kListOwnerProperty).value<QObject*>();
        if (owner)
            QCoreApplication::postEvent(owner, new CUIMsgEvent(tagDUILVNotify{
                                                   DUI_LVN_ITEMCTRLCLICK, m_list, m_item,
                                                   reinterpret_cast<intptr_t>(watched), m_list->row(m_item)}));
        return false;
    }

private:
    QListWidget* m_list;
    QListWidgetItem* m_item;
};

void HookItemDoubleClicks(QListWidget* list, QListWidgetItem* item, QWidget* itemForm)
{
    auto* hook = new CItemDoubleClicks(list, item);
    // Takes named controls at any depth; unnamed ones are passed over, and buttons are left out
    // because their clicks are reported by HookItemButtons.
    for (QWidget* control : itemForm->findChildren<QWidget*>())
        if (!control->objectName().isEmpty() && !qobject_cast<QAbstractButton*>(control))
            control->installEventFilter(hook);
}

// A list that follows the pointer (its hover notices) sees the moves over an item's form only when the
// form's widgets take them too: a widget without tracking swallows a move with no button held, so the
// list would hear of the pointer only while a button is down. Each widget passes the move on.
void PassPointerMovesToList(QListWidget* list, QWidget* itemForm)
{
    // Tracking on either the list or its viewport is enough to need the moves passed on.
    if (!list->hasMouseTracking() && !list->viewport()->hasMouseTracking())
        return;
    CSkinFormHook::PassPointerMoves(itemForm);
}

} // namespace

IUIFormObj* DUICreateForm(ISkinObjResBase* res, const QString& formName, QWidget* owner)
{
    return res ? res->CreateForm(formName, owner) : nullptr;
}

IDUIStatic* DUIFindControl(QWidget* form, const QString& name, bool deep)
{
    // An empty name is refused because findChild takes a null name as matching any child and would
    // return an arbitrary widget.
    if (!form || name.isEmpty())
        return nullptr;
    return form->findChild<QWidget*>(name, deep ? Qt::FindChildrenRecursively : Qt::FindDirectChildrenOnly);
}

const QPixmap* DUIGetSkinImage(ISkinObjResBase* res, const QString& imageName)
{
    return res ? res->GetImage(imageName) : nullptr;
}

void DUISetText(IDUIStatic* control, const QString& text)
{
    // Goes through Qt's property system, so labels, buttons and line edits need no cast. On a
    // widget without a "text" property this stores a dynamic one, which DUIGetText reads back
    // though nothing shows it.
    if (control)
        control->setProperty("text", text);
}

QString DUIGetText(IDUIStatic* control)
{
    return control ? control->property("text").toString() : QString();
}

void DUISetEditText(IDUIStatic* edit, const QString& text)
{
    // QPlainTextEdit has no "text" property, so edits need these typed calls instead of
    // DUISetText. Other widgets, and null, are left unchanged.
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->setText(text);
    else if (auto* box = qobject_cast<QPlainTextEdit*>(edit))
        box->setPlainText(text);
}

QString DUIGetEditText(IDUIStatic* edit)
{
    if (auto* box = qobject_cast<QPlainTextEdit*>(edit))
        return box->toPlainText();
    auto* line = qobject_cast<QLineEdit*>(edit);
    return line ? line->text() : QString();
}

void DUISetEditTipText(IDUIStatic* edit, const QString& hint)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->setPlaceholderText(hint);
}

bool DUISetImage(IDUIStatic* control, const QPixmap* image)
{
    // A null image leaves the current picture in place; it does not clear it.
    if (!control || !image)
        return false;
    if (auto* iconText = qobject_cast<CDUIIconText*>(control)) {
        iconText->SetIcon(*image);
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setPixmap(*image);
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setIcon(QIcon(*image));
        // Without this the button would draw the icon at its default size and shrink a larger
        // image.
        button->setIconSize(image->size());
        return true;
    }
    return false;
}

int DUIGetCheckState(IDUIStatic* check)
{
    auto* button = qobject_cast<QAbstractButton*>(check);
    return button && button->isChecked() ? 1 : 0;
}

void DUISetCheckState(IDUIStatic* check, int state)
{
    // Any nonzero state checks the button, so 2 reads back as 1 from DUIGetCheckState.
    if (auto* button = qobject_cast<QAbstractButton*>(check))
        button->setChecked(state != 0);
}

void DUISetVisible(IDUIStatic* control, bool visible)
{
    if (control)
        control->setVisible(visible);
}

bool DUIIsVisible(IDUIStatic* control)
{
    // False also when a parent is hidden, so it can be false right after DUISetVisible(control,
    // true) on a form not yet shown. DUIIsEnabled depends on the parents in the same way.
    return control && control->isVisible();
}

void DUIEnable(IDUIStatic* control, bool enable)
{
    if (control)
        control->setEnabled(enable);
}

bool DUIIsEnabled(IDUIStatic* control)
{
    return control && control->isEnabled();
}

int DUISetValue(IDUIStatic* control, int value)
{
    auto* bar = qobject_cast<QProgressBar*>(control);
    if (!bar)
        return 0;
    // The bar ignores a value outside its range, yet the answer is still 1: it tells that the
    // control is a progress bar, not that the value was taken.
    bar->setValue(value);
    return 1;
}

bool DUIRedraw(IDUIStatic* control)
{
    if (!control)
        return false;
    // Schedules a repaint for the event loop; nothing is drawn before this returns.
    control->update();
    return true;
}

QRect DUIGetPosition(IDUIStatic* control)
{
    // Relative to the parent widget, as is the rectangle DUISetPosition takes.
    return control ? control->geometry() : QRect();
}

void DUISetPosition(IDUIStatic* control, const QRect& position)
{
    if (control)
        control->setGeometry(position);
}

int DUIListInsertItem(IDUIStatic* list, int index, const QString& text, int value)
{
    auto* listView = qobject_cast<QListWidget*>(list);
    if (!listView)
        return -1;
    const QString itemForm = listView->property("itemForm").toString();
    // A column row has first choice; the list's "itemForm" is tried when there is none. With
    // neither, a plain text item is made.
    QWidget* form = DUIListMakeColumnRow(listView, text);
    if (!form && !itemForm.isEmpty()) {
        auto* res = static_cast<ISkinObjResBase*>(
            listView->property(ISkinObjResBase::kListSkinProperty).value<void*>());
        form = res ? res->CreateForm(itemForm, nullptr) : nullptr;
        // A list that names an item form needs it: if it cannot be built, nothing is inserted and
        // -1 is returned.
        if (!form)
            return -1;
    }
    // With a form the display text stays empty, or the list would draw it behind the form's
    // widgets.
    auto* item = new QListWidgetItem(form ? QString() : text);
    item->setData(kItemValueRole, value);
    item->setData(kItemTextRole, text);
    // An index out of range is moved to the nearest end and the moved one is returned: with 3
    // items, 10 becomes 3 and -1 becomes 0.
    index = std::clamp(index, 0, listView->count());
    listView->insertItem(index, item);
    // Runs after insertItem because setItemWidget works on an item already in the list. The list
    // takes over the form, and the size hint gives the row the form's size.
    if (form) {
        item->setSizeHint(form->size());
        listView->setItemWidget(item, form);
        HookItemButtons(listView, item, form);
        HookItemDoubleClicks(listView, item, form);
        PassPointerMovesToList(listView, form);
    }
    return index;
}

int DUIListGetCount(IDUIStatic* list)
{
    auto* listView = qobject_cast<QListWidget*>(list);
    return listView ? listView->count() : 0;
}

void DUIListDeleteAll(IDUIStatic* list)
{
    if (auto* listView = qobject_cast<QListWidget*>(list))
        listView->clear();
}

IDUITVItem* DUIListGetItem(IDUIStatic* list, int index)
{
    auto* listView = qobject_cast<QListWidget*>(list);
    // Null for an index out of range. The item stays owned by the list, so the pointer is void
    // once the row is deleted or the list cleared.
    return listView ? listView->item(index) : nullptr;
}

IDUITVItem* DUIListGetCurItem(IDUIStatic* list)
{
    auto* listView = qobject_cast<QListWidget*>(list);
    return listView ? listView->currentItem() : nullptr;
}

QWidget* DUIItemGetForm(IDUITVItem* item)
{
    // An item taken out of its list has no listWidget, and a plain text item has no widget; both
    // give null.
    return item && item->listWidget() ? item->listWidget()->itemWidget(item) : nullptr;
}

int DUIItemGetIndex(IDUITVItem* item)
{
    return item && item->listWidget() ? item->listWidget()->row(item) : -1;
}

int DUIItemGetValue(IDUITVItem* item)
{
    // Gives 0 for a null item too, so a stored 0 cannot be told from a missing item.
    return item ? item->data(kItemValueRole).toInt() : 0;
}

void DUIItemSetValue(IDUITVItem* item, int value)
{
    if (item)
        item->setData(kItemValueRole, value);
}

QString DUIItemGetText(IDUITVItem* item)
{
    return item ? item->data(kItemTextRole).toString() : QString();
}

bool DUIListDeleteItem(IDUIStatic* list, int index)
{
    auto* listView = qobject_cast<QListWidget*>(list);
    // Unlike insertion, an index out of range is refused, not clamped.
    if (!listView || index < 0 || index >= listView->count())
        return false;
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete listView->takeItem(index);
    return true;
}

QRect CenterRectInWorkArea(int width, int height, const QRect& workArea)
{
    if (!workArea.isValid())
        return QRect(0, 0, width, height);
    // A 400 x 300 form in a 1920 x 1040 area at (0, 40) goes to x = 760 and y = 40 + 370 = 410. A
    // form larger than the area starts before its edge: width 2000 gives x = -40.
    return QRect(workArea.x() + (workArea.width() - width) / 2,
                 workArea.y() + (workArea.height() - height) / 2, width, height);
}

QRect CenterRectInWorkArea(int width, int height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen the empty QRect is invalid, so the other overload places the form at (0, 0).
    return CenterRectInWorkArea(width, height, screen ? screen->availableGeometry() : QRect());
}
