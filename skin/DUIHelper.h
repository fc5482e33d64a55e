// The skin helpers every skinned window calls: build its form, find its controls by object name, and
// drive them (texts, edits, images, check boxes, visibility, positions, list items). Each takes the
// object first; none adds a reference or frees anything; a null object or result is passed on (a setter
// with a null control does nothing, a getter gives an empty or zero value), so callers test what they
// find and skip the action. GUI thread only.
//
//   form = DUICreateForm(CurrentSkin(), "UIMessageBoxDUI", this);   // null: the package lacks it
//   m_pOKBtn = DUIFindControl(form, "OKBtn", true);
//   ... customEvent: WM_DUI_LBUTTONUP with Control() == m_pOKBtn → done(1)
#pragma once

#include "skin/SkinObjRes.h"

#include <QRect>
#include <QString>

class QListWidgetItem;
class QPixmap;

using IDUITVItem = QListWidgetItem;

IUIFormObj* DUICreateForm(ISkinObjResBase* res, const QString& formName, QWidget* owner);
// deep: anywhere below the form; otherwise only its direct children.
IDUIStatic* DUIFindControl(QWidget* form, const QString& name, bool deep = true);
const QPixmap* DUIGetSkinImage(ISkinObjResBase* res, const QString& imageName);

// Labels, buttons, check boxes and the icon-and-text control.
void DUISetText(IDUIStatic* control, const QString& text);
QString DUIGetText(IDUIStatic* control);
// Edits (one-line QLineEdit or many-line QPlainTextEdit): the text and the grey hint shown while it is
// empty.
void DUISetEditText(IDUIStatic* edit, const QString& text);
QString DUIGetEditText(IDUIStatic* edit);
void DUISetEditTipText(IDUIStatic* edit, const QString& hint);
// The picture of a label or image button, the icon of a button or of the icon-and-text control; true
// when the control took it.
bool DUISetImage(IDUIStatic* control, const QPixmap* image);
// Check and radio boxes: 1 checked, 0 not.
int DUIGetCheckState(IDUIStatic* check);
void DUISetCheckState(IDUIStatic* check, int state);
void DUISetVisible(IDUIStatic* control, bool visible);
bool DUIIsVisible(IDUIStatic* control);
void DUIEnable(IDUIStatic* control, bool enable);
bool DUIIsEnabled(IDUIStatic* control);
bool DUIRedraw(IDUIStatic* control);
// A progress bar's position (0..100); the control's reply: 1 when it took the value, 0 otherwise.
int DUISetValue(IDUIStatic* control, int value);

// Positions: a control's rectangle inside its form (an empty one for no control).
QRect DUIGetPosition(IDUIStatic* control);
void DUISetPosition(IDUIStatic* control, const QRect& position);

// List views: a QListWidget in a form. When its dynamic property "itemForm" names a form of the
// package, each item is that form (found with DUIItemGetForm; a click on a button in it reaches the
// list's window as WM_DUI_LVNOTIFY with code DUI_LVN_ITEMCTRLCLICK and the button as value); otherwise
// an item is its text. Insert returns the new item's index, -1 when the list or the item form is
// missing.
int DUIListInsertItem(IDUIStatic* list, int index, const QString& text, int value);
int DUIListGetCount(IDUIStatic* list);
void DUIListDeleteAll(IDUIStatic* list);
IDUITVItem* DUIListGetItem(IDUIStatic* list, int index);
IDUITVItem* DUIListGetCurItem(IDUIStatic* list);
QWidget* DUIItemGetForm(IDUITVItem* item);
int DUIItemGetIndex(IDUITVItem* item);
int DUIItemGetValue(IDUITVItem* item);
// The text an item was inserted with, also when the item is a form (which does not show it).
QString DUIItemGetText(IDUITVItem* item);
// Deletes the item at index; false when there is none.
bool DUIListDeleteItem(IDUIStatic* list, int index);

// The operations of list columns, attached scroll bars, selections and row cells are declared in
// skin/DUIListView.h.

// A rectangle of that size centred in the work area of the primary screen; {0, 0, width, height} when
// there is no screen. (The system's right and bottom are x() + width() and y() + height().)
QRect CenterRectInWorkArea(int width, int height);
// The same inside a given work area (the part that does the arithmetic).
QRect CenterRectInWorkArea(int width, int height, const QRect& workArea);
