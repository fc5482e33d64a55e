// The list views' further skin operations (beside DUIListInsertItem and the item calls of
// DUIHelper.h): columns with a header and an item form per column, the column format, scroll bars of
// the form attached to a list, scroll-bar positions and ranges, the selection, and a row's cells.
// Null-tolerant like the other helpers. GUI thread only.
//
//   DUIListInsertColumn(list, 0, "状态", 78);           // header text, width in pixels
//   DUIListSetColumnForm(list, 0, "SyncStateForm");     // each row's cell 0 is built from that form
//   DUIListInsertItem(list, 0, "", 0);                  // a row of one cell per column
//   DUIItemGetCell(DUIListGetItem(list, 0), 0)          // the cell's form: its controls found by name
//
// A list with columns reports a click on a row as WM_DUI_LVNOTIFY code DUI_LVN_ROWCLICK (the lists
// without columns, the menus and the push window, keep DUI_LVN_ITEMCLICK), and a click on a button
// inside a cell as DUI_LVN_ITEMCTRLCLICK with the row's index and the button.
#pragma once

#include "skin/DUIHelper.h"

// A scroll bar's range, page and position.
struct tagDUIScrollInfo
{
    int nMin = 0;
    int nMax = 0;
    int nPage = 0;
    int nPos = 0;
};

// Columns. Insert returns the column's index (an index past the end appends), -1 without a list. A
// column without an item form shows the cell's text. Columns are set before rows are inserted.
int DUIListInsertColumn(IDUIStatic* list, int index, const QString& header, int width);
int DUIListGetColumnCount(IDUIStatic* list);
// Binds the package form the column's cells are built from; false when the list, the column or the
// form is missing (the column keeps showing texts).
bool DUIListSetColumnForm(IDUIStatic* list, int column, const QString& formName);
// The column's format: align 1 puts the header and texts on the left (0 centres them), the cell's
// content starts indentX and indentY pixels into it, and rowHeight (when above 0) is the height of
// every row of the list.
bool DUIListSetColumnFormat(IDUIStatic* list, int column, int align, int indentX, int indentY, int rowHeight);
// The row of cells for a new item of a list with columns; null for a list without (DUIListInsertItem).
QWidget* DUIListMakeColumnRow(IDUIStatic* list, const QString& text);

// Scroll bars of the form that drive the list's own (which then hide): null leaves that direction to
// the list. The form's bar follows the list's range and position and moves the list.
void DUIListAttachScrollBars(IDUIStatic* list, IDUIStatic* vertical, IDUIStatic* horizontal);
int DUIScrollGetPos(IDUIStatic* bar);
void DUIScrollSetPos(IDUIStatic* bar, int pos);
// False (and info unchanged) when the control is no scroll bar.
bool DUIScrollGetInfo(IDUIStatic* bar, tagDUIScrollInfo& info);
void DUIScrollSetInfo(IDUIStatic* bar, const tagDUIScrollInfo& info);

// Selection: the count, a walk from the first selected row down, selecting one row (the others
// cleared), adding a row (a single-selection list then takes several), clearing.
int DUIListGetSelCount(IDUIStatic* list);
IDUITVItem* DUIListGetFirstSel(IDUIStatic* list);
IDUITVItem* DUIListGetNextSel(IDUIStatic* list, IDUITVItem* after);
bool DUIListSelectItem(IDUIStatic* list, int index);
bool DUIListAddSelItem(IDUIStatic* list, int index);
void DUIListClearSel(IDUIStatic* list);
// Redraws the list's rows.
void DUIListRefresh(IDUIStatic* list);

// A row's cells: the cell's widget (its column's form, or the label of a text column), and its text
// (a label's text; for a form, the text kept with it).
QWidget* DUIItemGetCell(IDUITVItem* item, int column);
void DUIItemSetCellText(IDUITVItem* item, int column, const QString& text);
QString DUIItemGetCellText(IDUITVItem* item, int column);
void DUIItemSetValue(IDUITVItem* item, int value);
