// CVDListView: the cloud view's list window. One model of rows (a name, sub-item texts and an item-ID
// list each row owns) shown either as a report (a table with a header) or as icons, as the list style
// says; the view works it through the operations a list-view control offers: insert with item data,
// sub-item texts, selection, hit test, item rectangle, label edit and sort. Lives on the GUI thread.
#pragma once

#include "platform/shell/ItemIdList.h"

#include <QWidget>

#include <functional>

class QHeaderView;
class QItemSelection;
class QModelIndex;
class QListView;
class QStackedLayout;
class QStandardItemModel;
class QTreeView;
class QAbstractItemView;

class CVDListView : public QWidget
{
    Q_OBJECT

public:
    explicit CVDListView(DWORD style, QWidget* parent = nullptr);
    ~CVDListView() override;

    // The list style (LVS_ bits of VDViewMessages.h): report or icons, header, single selection.
    DWORD Style() const { return m_style; }
    void SetStyle(DWORD style);
    bool IsReport() const;

    // Columns of the report: inserted at a position with a width and a smallest width.
    int InsertColumn(int position, const QString& text, int width, int minWidth);
    int ColumnCount() const;
    QString ColumnText(int position) const;
    int ColumnWidth(int position) const;

    // A new row at the position (clamped to the end) that owns data (freed with the row); its index.
    int InsertItem(int row, const QString& text, int image, LPITEMIDLIST data);
    bool SetItemText(int row, int subItem, const QString& text);
    QString ItemText(int row, int subItem) const;
    // The row's item-ID list (the row keeps it); null outside the list.
    LPCITEMIDLIST ItemData(int row) const;
    // Replaces the row's list (the old one is freed).
    bool SetItemData(int row, LPITEMIDLIST data);
    int ItemImage(int row) const;
    bool SetItemImage(int row, int image);
    int ItemCount() const;
    void DeleteAllItems();

    // Selection in list order: the next selected row after start (-1: from the first), -1 when none.
    int GetNextSelected(int start) const;
    int SelectedCount() const;
    // Selects (focused and selected) or clears one row.
    bool SetItemSelected(int row, bool select);

    // The row at a point of this widget, -1 for none; the row's rectangle in this widget.
    int HitTest(const QPoint& at) const;
    QRect ItemRect(int row) const;
    // Opens the label editor on the row; false when the list does not edit labels or has no such row.
    bool EditLabel(int row);
    bool IsEditingLabel() const;
    // Orders the rows by compare(a, b) < 0 on their item data (stable: equal rows keep their order).
    void SortItems(const std::function<int(LPCITEMIDLIST, LPCITEMIDLIST)>& compare);

    // The click styles (LVS_EX_ bits of VDViewMessages.h): hot rows followed by the pointer and
    // underlined, one click activating.
    DWORD ExtendedStyle() const { return m_exStyle; }
    void SetExtendedStyle(DWORD style);

    // Redraw off while many rows change; on again repaints.
    void SetRedraw(bool on);

    // The view showing the rows now (report or icons), for pointer and keyboard events.
    QAbstractItemView* ActiveView() const;

    // The report's header.
    QHeaderView* Header() const;
    // Asked before a label edit opens; true refuses it.
    std::function<bool(int row)> onBeginLabelEdit;

    // The overlay kind drawn on a row at once, whatever its flags say (-1: its flags decide).
    bool SetItemOverlay(int row, int kind);
    // What the drawing reads of a row's cell.
    static LPCITEMIDLIST ItemDataOf(const QModelIndex& index);
    static int ItemOverlayOf(const QModelIndex& index);
    // Whether an item is a folder bound to a local sync folder (its overlay shows the sync state).
    std::function<bool(LPCITEMIDLIST item)> isBoundSyncFolder;

    // A row's selection bit changed (old and new state).
    std::function<void(int row, bool wasSelected, bool selected)> onSelectionChanged;
    // A label edit ended with this text (empty text: the edit was cancelled).
    std::function<void(int row, const QString& text)> onEndLabelEdit;

private:
    void OnSelection(const QItemSelection& selected, const QItemSelection& deselected);

    DWORD m_style;
    DWORD m_exStyle = 0;
    bool m_internal = false;
    bool m_editing = false;
    QStandardItemModel* m_model;
    QTreeView* m_report;
    QListView* m_icons;
    QStackedLayout* m_stack;
};
