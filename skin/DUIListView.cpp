// The list views' columns, attached scroll bars, selection and cells (DUIListView.h).
//
// A list's columns live in a CListColumns object, a child of the list found through a property, so
// they go with the list. The header is a strip of labels above the list's viewport (the viewport is
// moved down by the strip's height) that follows the list's horizontal scrolling. A row of a list with
// columns is one widget holding a cell per column, each cell marked with its column's index.
#include "skin/DUIListView.h"

#include "skin/SkinObjRes.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

#include <vector>

namespace {

constexpr char kColumnsProperty[] = "duiColumns";
constexpr char kCellColumnProperty[] = "duiColumn";
constexpr char kCellTextProperty[] = "duiCellText";
constexpr int kHeaderHeight = 24;
constexpr int kTextRowHeight = 24;

// An empty form means a text cell, align 1 means left and any other value centred, and a rowHeight
// of 0 leaves the height to the other columns and the forms.
struct tagColumn
{
    QString header;
    int width = 0;
    QString form;
    int align = 0;
    int indentX = 0;
    int indentY = 0;
    int rowHeight = 0;
};

// setViewportMargins is the scroll area's own: reached through a derived class, as a subclass would.
struct CViewportMargins : QAbstractScrollArea
{
    // The member pointer is named through the derived class because the setter is protected in the
    // base; its type still belongs to the base, so it can be called on a list that is no
    // CViewportMargins. The cast picks the QMargins overload.
    static void Set(QAbstractScrollArea* area, const QMargins& margins)
    {
        using Setter = void (QAbstractScrollArea::*)(const QMargins&);
        (area->*static_cast<Setter>(&CViewportMargins::setViewportMargins))(margins);
    }
};

class CListColumns : public QObject
{
public:
    explicit CListColumns(QListWidget* list) : QObject(list), m_pList(list)
    {
        m_pHeader = new QWidget(list);
        m_pHeader->setObjectName(list->objectName() + QLatin1String("Header"));
        m_pHeader->setAttribute(Qt::WA_StyledBackground);
        // Per-pixel scrolling makes the bar's value a pixel offset, which LayOutHeader subtracts
        // from the label positions.
        list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        CViewportMargins::Set(list, QMargins(0, kHeaderHeight, 0, 0));
        QObject::connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                         [this] { LayOutHeader(); });
    }

    std::vector<tagColumn> columns;

    // Rebuilds the labels from columns instead of moving them, so a changed column and a sideways
    // scroll need just this call. With widths 78 and 100 and the list scrolled by 30, the labels
    // start at x -30 and 48.
    void LayOutHeader()
    {
        const int frame = m_pList->frameWidth();
        m_pHeader->setGeometry(frame, frame, m_pList->width() - 2 * frame, kHeaderHeight);
        const QList<QLabel*> labels = m_pHeader->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        qDeleteAll(labels);
        int x = -m_pList->horizontalScrollBar()->value();
        for (const tagColumn& column : columns) {
            auto* label = new QLabel(column.header, m_pHeader);
            label->setAlignment((column.align == 1 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
            label->setIndent(column.align == 1 ? 6 : 0);
            label->setGeometry(x, 0, column.width, kHeaderHeight);
            label->show();
            x += column.width;
        }
        m_pHeader->show();
    }

    // The largest rowHeight wins, even over a taller form: 0 and 30 with a form of 40 give 30.
    // When no column sets one, the tallest form counts, but not less than kTextRowHeight: 40 for
    // that form, 24 for texts alone.
    int RowHeight(int formHeight) const
    {
        int height = 0;
        for (const tagColumn& column : columns)
            height = std::max(height, column.rowHeight);
        return height > 0 ? height : std::max(formHeight, kTextRowHeight);
    }

    int Width() const
    {
        int width = 0;
        for (const tagColumn& column : columns)
            width += column.width;
        return width;
    }

private:
    QListWidget* m_pList;
    QWidget* m_pHeader;
};

// Gives null for a control that is no QListWidget and, unless create is set, for a list without
// columns; DUIListInsertColumn is the one caller that creates.
CListColumns* ColumnsOf(IDUIStatic* list, bool create)
{
    auto* listView = qobject_cast<QListWidget*>(list);
    if (!listView)
        return nullptr;
    // An unset property yields a null pointer here. The cast back must name the same type that was
    // stored, since a void pointer carries no type.
    auto* columns = static_cast<CListColumns*>(listView->property(kColumnsProperty).value<void*>());
    if (!columns && create) {
        columns = new CListColumns(listView);
        listView->setProperty(kColumnsProperty, QVariant::fromValue<void*>(columns));
    }
    return columns;
}

QScrollBar* ScrollBarOf(IDUIStatic* bar)
{
    return qobject_cast<QScrollBar*>(bar);
}

// The form's bar and the list's own keep the same range, page and position.
void Couple(QScrollBar* own, QScrollBar* attached)
{
    // The range goes first, since setValue clamps to the range in force.
    attached->setRange(own->minimum(), own->maximum());
    attached->setPageStep(own->pageStep());
    attached->setValue(own->value());
    // The page step has no signal of its own, so it is copied along with the range. Passing
    // attached as context ends the connection when that bar is destroyed.
    QObject::connect(own, &QScrollBar::rangeChanged, attached, [own, attached](int min, int max) {
        attached->setRange(min, max);
        attached->setPageStep(own->pageStep());
    });
    // The two connections do not chase each other: setValue with the value a bar already has emits
    // nothing.
    QObject::connect(own, &QScrollBar::valueChanged, attached, &QScrollBar::setValue);
    QObject::connect(attached, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
}

} // namespace

int DUIListInsertColumn(IDUIStatic* list, int index, const QString& header, int width)
{
    CListColumns* columns = ColumnsOf(list, true);
    if (!columns)
        return -1;
    // With two columns an index of 9 becomes 2 and -1 becomes 0; the caller gets the index really
    // used.
    index = std::clamp(index, 0, static_cast<int>(columns->columns.size()));
    tagColumn column;
    column.header = header;
    column.width = std::max(width, 0);
    columns->columns.insert(columns->columns.begin() + index, column);
    columns->LayOutHeader();
    return index;
}

int DUIListGetColumnCount(IDUIStatic* list)
{
    const CListColumns* columns = ColumnsOf(list, false);
    return columns ? static_cast<int>(columns->columns.size()) : 0;
}

bool DUIListSetColumnForm(IDUIStatic* list, int column, const QString& formName)
{
    CListColumns* columns = ColumnsOf(list, false);
    if (!columns || column < 0 || column >= static_cast<int>(columns->columns.size()))
        return false;
    auto* res = static_cast<ISkinObjResBase*>(list->property(ISkinObjResBase::kListSkinProperty).value<void*>());
    // Built once here so that a form the package lacks is found now, not at the first row.
    QWidget* probe = res ? res->CreateForm(formName, nullptr) : nullptr;
    if (!probe)
        return false;
    delete probe;
    columns->columns[static_cast<size_t>(column)].form = formName;
    return true;
}

// Rows read the format when DUIListMakeColumnRow builds them, so a later change reaches the header
// but not the rows already made.
bool DUIListSetColumnFormat(IDUIStatic* list, int column, int align, int indentX, int indentY, int rowHeight)
{
    CListColumns* columns = ColumnsOf(list, false);
    if (!columns || column < 0 || column >= static_cast<int>(columns->columns.size()))
        return false;
    tagColumn& target = columns->columns[static_cast<size_t>(column)];
    target.align = align;
    target.indentX = indentX;
    target.indentY = indentY;
    target.rowHeight = rowHeight;
    columns->LayOutHeader();
    return true;
}

// Works in two passes: the first builds the cells and finds the tallest form, the second places
// them, because the common height is known only after the last cell exists. The row is returned
// without a parent, so the caller must take it over.
QWidget* DUIListMakeColumnRow(IDUIStatic* list, const QString& text)
{
    CListColumns* columns = ColumnsOf(list, false);
    if (!columns || columns->columns.empty())
        return nullptr;
    auto* res = static_cast<ISkinObjResBase*>(list->property(ISkinObjResBase::kListSkinProperty).value<void*>());
    auto* row = new QWidget;
    std::vector<QWidget*> cells;
    int formHeight = 0;
    for (size_t i = 0; i < columns->columns.size(); ++i) {
        const tagColumn& column = columns->columns[i];
        QWidget* cell = column.form.isEmpty() || !res ? nullptr : res->CreateForm(column.form, nullptr);
        if (cell) {
            formHeight = std::max(formHeight, cell->height());
        } else {
            // Only the first column shows the item's text; the other text cells start empty and
            // can be filled through DUIItemSetCellText.
            auto* label = new QLabel(i == 0 ? text : QString());
            label->setAlignment((column.align == 1 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
            cell = label;
        }
        cell->setParent(row);
        // DUIItemGetCell finds the cell by this mark, not by its position among the children.
        cell->setProperty(kCellColumnProperty, static_cast<int>(i));
        cell->setContentsMargins(column.indentX, column.indentY, 0, 0);
        cells.push_back(cell);
    }
    const int height = columns->RowHeight(formHeight);
    int x = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i]->setGeometry(x, 0, columns->columns[i].width, height);
        x += columns->columns[i].width;
    }
    row->resize(columns->Width(), height);
    return row;
}

void DUIListAttachScrollBars(IDUIStatic* list, IDUIStatic* vertical, IDUIStatic* horizontal)
{
    auto* listView = qobject_cast<QListWidget*>(list);
    if (!listView)
        return;
    if (QScrollBar* bar = ScrollBarOf(vertical)) {
        // The policy only hides the list's bar; it goes on holding range and position, which is
        // what Couple ties the form's bar to.
        listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Couple(listView->verticalScrollBar(), bar);
    }
    if (QScrollBar* bar = ScrollBarOf(horizontal)) {
        listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Couple(listView->horizontalScrollBar(), bar);
    }
}

int DUIScrollGetPos(IDUIStatic* bar)
{
    const QScrollBar* scroll = ScrollBarOf(bar);
    return scroll ? scroll->value() : 0;
}

void DUIScrollSetPos(IDUIStatic* bar, int pos)
{
    if (QScrollBar* scroll = ScrollBarOf(bar))
        scroll->setValue(pos);
}

bool DUIScrollGetInfo(IDUIStatic* bar, tagDUIScrollInfo& info)
{
    const QScrollBar* scroll = ScrollBarOf(bar);
    if (!scroll)
        return false;
    info = {scroll->minimum(), scroll->maximum(), scroll->pageStep(), scroll->value()};
    return true;
}

void DUIScrollSetInfo(IDUIStatic* bar, const tagDUIScrollInfo& info)
{
    QScrollBar* scroll = ScrollBarOf(bar);
    if (!scroll)
        return;
    // An nMax below nMin is raised to it, so 10 and 3 give the range 10 to 10. The position comes
    // last because it is clamped to the new range.
    scroll->setRange(info.nMin, std::max(info.nMin, info.nMax));
    scroll->setPageStep(info.nPage);
    scroll->setValue(info.nPos);
}

int DUIListGetSelCount(IDUIStatic* list)
{
    const auto* listView = qobject_cast<QListWidget*>(list);
    return listView ? static_cast<int>(listView->selectedItems().size()) : 0;
}

IDUITVItem* DUIListGetFirstSel(IDUIStatic* list)
{
    return DUIListGetNextSel(list, nullptr);
}

// The search starts in the row below after, or at row 0 when after is null. An item that is not in
// this list has row -1, so the search then starts at 0 too. With rows 1 and 4 selected, repeated
// calls give 1, 4, then null.
IDUITVItem* DUIListGetNextSel(IDUIStatic* list, IDUITVItem* after)
{
    auto* listView = qobject_cast<QListWidget*>(list);
    if (!listView)
        return nullptr;
    for (int row = after ? listView->row(after) + 1 : 0; row < listView->count(); ++row)
        if (listView->item(row)->isSelected())
            return listView->item(row);
    return nullptr;
}

bool DUIListSelectItem(IDUIStatic* list, int index)
{
    auto* listView = qobject_cast<QListWidget*>(list);
    // item() gives null for an index out of range, so this is also the bounds check.
    if (!listView || !listView->item(index))
        return false;
    listView->clearSelection();
    listView->item(index)->setSelected(true);
    return true;
}

// The switch to extended selection stays in force: neither DUIListSelectItem nor DUIListClearSel
// restores the single mode.
bool DUIListAddSelItem(IDUIStatic* list, int index)
{
    auto* listView = qobject_cast<QListWidget*>(list);
    if (!listView || !listView->item(index))
        return false;
    // A list that holds one selected row takes several once a row is added to its selection.
    if (listView->selectionMode() == QAbstractItemView::SingleSelection)
        listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView->item(index)->setSelected(true);
    return true;
}

void DUIListClearSel(IDUIStatic* list)
{
    if (auto* listView = qobject_cast<QListWidget*>(list))
        listView->clearSelection();
}

void DUIListRefresh(IDUIStatic* list)
{
    if (auto* listView = qobject_cast<QListWidget*>(list))
        listView->viewport()->update();
}

QWidget* DUIItemGetCell(IDUITVItem* item, int column)
{
    QWidget* row = DUIItemGetForm(item);
    if (!row)
        return nullptr;
    // Direct children only, since a cell's form holds controls of its own.
    for (QWidget* cell : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant index = cell->property(kCellColumnProperty);
        // Without the validity check a child with no mark would convert to 0 and pass for column
        // 0.
        if (index.isValid() && index.toInt() == column)
            return cell;
    }
    return nullptr;
}

// A form cell keeps the text as a property of its widget, not in one of its controls;
// DUIItemGetCellText reads it back from there, empty when it was not set.
void DUIItemSetCellText(IDUITVItem* item, int column, const QString& text)
{
    QWidget* cell = DUIItemGetCell(item, column);
    if (!cell)
        return;
    if (auto* label = qobject_cast<QLabel*>(cell))
        label->setText(text);
    else
        cell->setProperty(kCellTextProperty, text);
}

QString DUIItemGetCellText(IDUITVItem* item, int column)
{
    QWidget* cell = DUIItemGetCell(item, column);
    if (!cell)
        return {};
    if (auto* label = qobject_cast<QLabel*>(cell))
        return label->text();
    return cell->property(kCellTextProperty).toString();
}
