/*
 * Keeps the cloud list's rows in one item model and shows them through two stacked views, a report
 * tree and an icon list, with SetStyle choosing the visible one. Both views share the report's
 * selection model, so rows and selection carry over when the mode changes. Column 0 of a row holds
 * its item list, image number and immediate overlay under private roles; CVDItemDelegate reads the
 * item list and the overlay back through ItemDataOf and ItemOverlayOf. Item lists handed in belong
 * to the rows and are freed by SetItemData and DeleteAllItems. While m_internal is set, model
 * changes are not reported as label edits.
 */
#include "VDListView.h"

#include "VDItemDelegate.h"
#include "VDPidlMgr.h"
#include "VDViewMessages.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QListView>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace {

constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kOverlayRole = Qt::UserRole + 3;
// The icon mode's cell: a 76 x 70 thumbnail with its name below.
constexpr int kCellWidth = 96;
constexpr int kCellHeight = 100;

LPITEMIDLIST DataOf(const QStandardItem* item)
{
    return item ? reinterpret_cast<LPITEMIDLIST>(item->data(kDataRole).value<quintptr>()) : nullptr;
}

// Changes the list makes itself are no label edit.
struct CInternal
{
    // The earlier value is restored rather than false, so a guard nested in another does not end
    // the outer one early.
    explicit CInternal(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~CInternal() { m_flag = m_was; }
    bool& m_flag;
    bool m_was;
};

} // namespace

CVDListView::CVDListView(DWORD style, QWidget* parent)
    : QWidget(parent), m_style(style), m_model(new QStandardItemModel(this)), m_report(new QTreeView(this)),
      m_icons(new QListView(this)), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("SysListView32"));
    m_report->setObjectName(QStringLiteral("report"));
    m_icons->setObjectName(QStringLiteral("icons"));
    m_report->setModel(m_model);
    m_icons->setModel(m_model);
    // Comes after both setModel calls, because setModel gives a view a new selection model. From
    // here on m_report->selectionModel() speaks for both views.
    m_icons->setSelectionModel(m_report->selectionModel());
    m_report->setRootIsDecorated(false);
    m_report->setUniformRowHeights(true);
    m_report->setItemsExpandable(false);
    m_report->setAllColumnsShowFocus(true);
    m_report->header()->setMinimumSectionSize(100);
    m_report->header()->setStretchLastSection(false);
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setMovement(QListView::Static);
    m_icons->setIconSize(QSize(76, 70));
    m_icons->setGridSize(QSize(kCellWidth, kCellHeight));
    m_icons->setWordWrap(true);
    // One delegate per view: an editor closes only in the view that opened it.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_report), static_cast<QAbstractItemView*>(m_icons)}) {
        // Qt starts no editor on its own; EditLabel is the way in, so the style and
        // onBeginLabelEdit are checked first.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto* delegate = new CVDItemDelegate(this, view == m_icons);
        view->setItemDelegate(delegate);
        connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] { m_editing = false; });
    }
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_report);
    m_stack->addWidget(m_icons);
    connect(m_report->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CVDListView::OnSelection);
    // A label edit ends when the model takes the editor's text.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // itemChanged fires for changes of a cell's data too, so the list's own writes run under
        // CInternal, and only the name column counts.
        if (!m_internal && item->column() == 0 && onEndLabelEdit)
            onEndLabelEdit(item->row(), item->text());
    });
    SetStyle(style);
}

CVDListView::~CVDListView()
{
    // Must run here: the model is a child object, deleted only later by the base class, and the
    // rows' item lists have to be read from it.
    DeleteAllItems();
}

void CVDListView::SetStyle(DWORD style)
{
    m_style = style;
    const bool report = (style & LVS_REPORT) != 0;
    m_report->header()->setVisible(!(style & LVS_NOCOLUMNHEADER));
    const auto mode = (style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                              : QAbstractItemView::ExtendedSelection;
    m_report->setSelectionMode(mode);
    m_icons->setSelectionMode(mode);
    m_stack->setCurrentWidget(report ? static_cast<QWidget*>(m_report) : static_cast<QWidget*>(m_icons));
}

bool CVDListView::IsReport() const
{
    return (m_style & LVS_REPORT) != 0;
}

int CVDListView::InsertColumn(int position, const QString& text, int width, int minWidth)
{
    const int count = m_model->columnCount();
    // Any position is accepted: with two columns -1 becomes 0 and 5 becomes 2, and the caller gets
    // back the one used.
    position = std::clamp(position, 0, count);
    m_model->insertColumn(position);
    m_model->setHorizontalHeaderItem(position, new QStandardItem(text));
    m_model->horizontalHeaderItem(position)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The header has one minimum for all its columns, so here it can only fall: from 100, a
    // minWidth of 60 makes it 60, and a later 80 leaves it there.
    m_report->header()->setMinimumSectionSize(std::min(m_report->header()->minimumSectionSize(), minWidth));
    m_report->header()->resizeSection(position, std::max(width, minWidth));
    return position;
}

int CVDListView::ColumnCount() const
{
    return m_model->columnCount();
}

QString CVDListView::ColumnText(int position) const
{
    const QStandardItem* item = m_model->horizontalHeaderItem(position);
    return item ? item->text() : QString();
}

int CVDListView::ColumnWidth(int position) const
{
    return m_report->header()->sectionSize(position);
}

// The row takes over data, whatever position it ends up at; a row number beyond the end appends.
int CVDListView::InsertItem(int row, const QString& text, int image, LPITEMIDLIST data)
{
    row = std::clamp(row, 0, m_model->rowCount());
    QList<QStandardItem*> cells;
    auto* first = new QStandardItem(text);
    // Set before the cell joins the model, so itemChanged is not raised and no CInternal is
    // needed.
    first->setData(QVariant::fromValue(reinterpret_cast<quintptr>(data)), kDataRole);
    first->setData(image, kImageRole);
    first->setEditable(true);
    cells << first;
    for (int column = 1; column < std::max(1, m_model->columnCount()); ++column) {
        auto* cell = new QStandardItem;
        cell->setEditable(false);
        cells << cell;
    }
    m_model->insertRow(row, cells);
    return row;
}

bool CVDListView::SetItemText(int row, int subItem, const QString& text)
{
    if (row < 0 || row >= m_model->rowCount() || subItem < 0)
        return false;
    // A text for a column not yet there widens the model; rows then have no cells in the new
    // columns, which is why the cell may be missing below.
    if (subItem >= m_model->columnCount())
        m_model->setColumnCount(subItem + 1);
    QStandardItem* cell = m_model->item(row, subItem);
    if (!cell) {
        cell = new QStandardItem;
        cell->setEditable(false);
        m_model->setItem(row, subItem, cell);
    }
    const CInternal internal(m_internal);
    cell->setText(text);
    return true;
}

QString CVDListView::ItemText(int row, int subItem) const
{
    const QStandardItem* cell = m_model->item(row, subItem);
    return cell ? cell->text() : QString();
}

LPCITEMIDLIST CVDListView::ItemData(int row) const
{
    return DataOf(m_model->item(row, 0));
}

// On true the row owns data; on false there is no such row and data stays with the caller.
bool CVDListView::SetItemData(int row, LPITEMIDLIST data)
{
    QStandardItem* item = m_model->item(row, 0);
    if (!item)
        return false;
    // The old list is freed before the new pointer is stored, so data must not be the list the row
    // already holds.
    VDPidlMgr::Delete(DataOf(item));
    const CInternal internal(m_internal);
    item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(data)), kDataRole);
    item->setData(QVariant(), kOverlayRole); // the new item's flags decide its overlay
    return true;
}

int CVDListView::ItemImage(int row) const
{
    const QStandardItem* item = m_model->item(row, 0);
    return item ? item->data(kImageRole).toInt() : -1;
}

bool CVDListView::SetItemImage(int row, int image)
{
    QStandardItem* item = m_model->item(row, 0);
    if (!item)
        return false;
    const CInternal internal(m_internal);
    item->setData(image, kImageRole);
    return true;
}

int CVDListView::ItemCount() const
{
    return m_model->rowCount();
}

void CVDListView::DeleteAllItems()
{
    // The rows go first (their selection with them), then the lists they owned.
    std::vector<LPITEMIDLIST> owned;
    // Collected first because removeRows destroys the cells that hold the pointers. Freeing waits
    // until the rows are gone: their removal can call onSelectionChanged, and a handler reading an
    // item must still find it alive.
    for (int row = 0; row < m_model->rowCount(); ++row)
        owned.push_back(DataOf(m_model->item(row, 0)));
    m_model->removeRows(0, m_model->rowCount());
    for (LPITEMIDLIST list : owned)
        VDPidlMgr::Delete(list);
}

int CVDListView::GetNextSelected(int start) const
{
    // A row counts by its first cell: the icons select only that one.
    const QItemSelectionModel* selection = m_report->selectionModel();
    // The start row itself is excluded: -1 begins at row 0, and passing each result back in walks
    // the selection until -1 returns.
    for (int row = std::max(start + 1, 0); row < m_model->rowCount(); ++row)
        if (selection->isSelected(m_model->index(row, 0)))
            return row;
    return -1;
}

int CVDListView::SelectedCount() const
{
    int count = 0;
    // In the report a selected row brings one index per column: three rows of four columns are 12
    // indexes and count as 3.
    for (const QModelIndex& index : m_report->selectionModel()->selectedIndexes())
        count += index.column() == 0;
    return count;
}

bool CVDListView::SetItemSelected(int row, bool select)
{
    if (row < 0 || row >= m_model->rowCount())
        return false;
    QItemSelectionModel* selection = m_report->selectionModel();
    const QModelIndex index = m_model->index(row, 0);
    if (select) {
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    } else {
        selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    return true;
}

QAbstractItemView* CVDListView::ActiveView() const
{
    return IsReport() ? static_cast<QAbstractItemView*>(m_report) : static_cast<QAbstractItemView*>(m_icons);
}

QHeaderView* CVDListView::Header() const
{
    return m_report->header();
}

bool CVDListView::SetItemOverlay(int row, int kind)
{
    QStandardItem* item = m_model->item(row, 0);
    if (!item)
        return false;
    const CInternal internal(m_internal);
    // A kind stays until SetItemData clears it; 0 also counts as set and makes the delegate draw
    // no overlay.
    item->setData(kind, kOverlayRole);
    return true;
}

LPCITEMIDLIST CVDListView::ItemDataOf(const QModelIndex& index)
{
    return reinterpret_cast<LPCITEMIDLIST>(index.siblingAtColumn(0).data(kDataRole).value<quintptr>());
}

int CVDListView::ItemOverlayOf(const QModelIndex& index)
{
    const QVariant kind = index.siblingAtColumn(0).data(kOverlayRole);
    return kind.isValid() ? kind.toInt() : -1;
}

int CVDListView::HitTest(const QPoint& at) const
{
    QAbstractItemView* view = ActiveView();
    // indexAt wants viewport coordinates, which start below the report's header: under a header 24
    // pixels high, y 30 becomes 6, frame aside.
    const QModelIndex index = view->indexAt(view->viewport()->mapFrom(this, at));
    return index.isValid() ? index.row() : -1;
}

QRect CVDListView::ItemRect(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    QAbstractItemView* view = ActiveView();
    QRect rect = view->visualRect(m_model->index(row, 0));
    // The other columns are joined in because visualRect covers one cell; icon mode shows column 0
    // only.
    if (IsReport())
        for (int column = 1; column < m_model->columnCount(); ++column)
            rect = rect.united(view->visualRect(m_model->index(row, column)));
    return rect.translated(view->viewport()->mapTo(this, QPoint(0, 0)));
}

bool CVDListView::EditLabel(int row)
{
    if (!(m_style & LVS_EDITLABELS) || row < 0 || row >= m_model->rowCount())
        return false;
    if (onBeginLabelEdit && onBeginLabelEdit(row))
        return false;
    QAbstractItemView* view = ActiveView();
    const QModelIndex index = m_model->index(row, 0);
    view->setCurrentIndex(index);
    view->edit(index);
    // The editor closes with the delegate's closeEditor.
    m_editing = (m_model->flags(index) & Qt::ItemIsEditable) != 0;
    return m_editing;
}

bool CVDListView::IsEditingLabel() const
{
    return m_editing;
}

void CVDListView::SortItems(const std::function<int(LPCITEMIDLIST, LPCITEMIDLIST)>& compare)
{
    std::vector<QList<QStandardItem*>> rows;
    const CInternal internal(m_internal);
    // Rows are taken out whole, so each item list moves with its texts and stays with its cell;
    // the selection does not outlast this.
    while (m_model->rowCount() > 0)
        rows.push_back(m_model->takeRow(0));
    // compare gives a negative number when its first item comes first; items it calls equal keep
    // their order.
    std::stable_sort(rows.begin(), rows.end(), [&](const QList<QStandardItem*>& a, const QList<QStandardItem*>& b) {
        return compare(DataOf(a.front()), DataOf(b.front())) < 0;
    });
    for (QList<QStandardItem*>& row : rows)
        m_model->appendRow(row);
}

void CVDListView::SetExtendedStyle(DWORD style)
{
    m_exStyle = style;
    // A hot row follows the pointer only while the pointer is tracked.
    const bool track = (style & (LVS_EX_TRACKSELECT | LVS_EX_UNDERLINEHOT)) != 0;
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_report), static_cast<QAbstractItemView*>(m_icons)})
        view->viewport()->setMouseTracking(track);
}

void CVDListView::SetRedraw(bool on)
{
    m_report->setUpdatesEnabled(on);
    m_icons->setUpdatesEnabled(on);
    if (on) {
        m_report->viewport()->update();
        m_icons->viewport()->update();
    }
}

void CVDListView::OnSelection(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!onSelectionChanged)
        return;
    // Column 0 alone is looked at so that a row is reported once. Newly selected rows come first:
    // moving from row 2 to row 5 calls (5, false, true), then (2, true, false).
    for (const QModelIndex& index : selected.indexes())
        if (index.column() == 0)
            onSelectionChanged(index.row(), false, true);
    for (const QModelIndex& index : deselected.indexes())
        if (index.column() == 0)
            onSelectionChanged(index.row(), true, false);
}
