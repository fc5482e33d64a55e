// The cloud folder tree (UITreeCtrlEx.h).
#include "app/UITreeCtrlEx.h"

#include "app/CloudFolderName.h"
#include "app/UIEditEx.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"
#include "skin/UIMsgEvent.h"
#include "skin/UIWndBase.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

const QColor kSelectionBand(0xC1, 0xE0, 0xFF);
const QColor kRowText(0x0A, 0x0A, 0x0A);
constexpr int kPictureSize = 22;
// Offsets from the left edge of the node's cell. That cell starts after the indentation, 20 pixels
// for a top node, so the glyph of a top node is drawn at x = 2, inside the indentation.
constexpr int kGlyphLeft = 18;
constexpr int kGlyphTop = 6;
constexpr int kRowFontPixels = 15;
constexpr int kEditorRightExtra = 100;
constexpr int kEditorBottomInset = 3;
constexpr int kMaxNumberedName = 99;
constexpr char kNewFolderName[] = "新建文件夹";
// Nine blanks: the pending node looks empty until it is named.
constexpr char kPendingText[] = "         ";
constexpr char kNodeTextLead[] = "    ";
// The phone client's folders that are not synchronised, found anywhere after an id's first character.
constexpr char kPicturesId[] = "00019700101000000043";
constexpr char kVideosId[] = "00019700101000000044";
constexpr char kDocumentsId[] = "00019700101000000046";

} // namespace

CUITreeCtrlEx::CUITreeCtrlEx(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("CUITreeCtrlEx"));
    setHeaderHidden(true);
    setColumnCount(1);
    // Qt then measures one row and uses its height for all of them, which holds because
    // SetItemText gives every node the same kRowHeight.
    setUniformRowHeights(true);
    setIndentation(20);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setStretchLastSection(false);
    // The column grows to the widest size hint instead of stretching to the view, so long names
    // bring up the horizontal scroll bar.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
    m_rowFont.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei")});
    m_rowFont.setPixelSize(kRowFontPixels);
    setFont(m_rowFont);

    // A child of the viewport, not of the tree: visualItemRect answers in viewport coordinates,
    // and OpenEditor passes them on unchanged.
    m_pEdit = new CUIEditEx(viewport());
    m_pEdit->setFont(m_rowFont);
    m_pEdit->setMaxLength(kMaxNameChars);
    m_pEdit->m_onEditDone = [this](int code) { OnEditDone(code); };
    m_bDrawGlyphs = true;
}

CUITreeCtrlEx::~CUITreeCtrlEx() = default;

// The control is deleted here, so the caller must drop its own pointers to it and use the returned
// tree.
CUITreeCtrlEx* CUITreeCtrlEx::ReplaceControl(QWidget* control)
{
    if (!control)
        return nullptr;
    auto* tree = new CUITreeCtrlEx(control->parentWidget());
    tree->setGeometry(control->geometry());
    tree->setObjectName(control->objectName());
    // isHidden rather than isVisible: in a form not shown yet no control is visible, and the tree
    // would otherwise be hidden explicitly and stay so when the form opens.
    tree->setVisible(!control->isHidden());
    delete control;
    return tree;
}

CUITreeCtrlEx* CUITreeCtrlEx::ReplaceInDialog(const CUIWndBase& dialog, QWidget* treeView)
{
    CUITreeCtrlEx* tree = ReplaceControl(treeView);
    // The image folder is joined without a separator, so ImageDir() has to end in one.
    if (tree)
        tree->SetExpandImages(dialog.ImageDir() + QStringLiteral("common/Tree_Sun.png"),
                              dialog.ImageDir() + QStringLiteral("common/Tree_Add.png"));
    return tree;
}

void CUITreeCtrlEx::SetFolderImages(const QString& expanded, const QString& folder)
{
    // A file that cannot be loaded gives a null pixmap; drawRow then leaves the picture out and
    // still draws the text.
    m_folderOpen = QPixmap(expanded);
    m_folder = QPixmap(folder);
    viewport()->update();
}

void CUITreeCtrlEx::SetUnsyncFolderImages(const QString& pictures, const QString& videos,
                                          const QString& documents)
{
    m_pictures = QPixmap(pictures);
    m_videos = QPixmap(videos);
    m_documents = QPixmap(documents);
    viewport()->update();
}

void CUITreeCtrlEx::SetExpandImages(const QString& expanded, const QString& collapsed)
{
    m_glyphExpanded = QPixmap(expanded);
    m_glyphCollapsed = QPixmap(collapsed);
    m_bDrawGlyphs = true;
    viewport()->update();
}

// Sets the node's text together with the size hint that belongs to it; a text set directly on the
// item would leave the column at the old width. The width is picture, text and 22 pixels to spare:
// a text 80 pixels wide gives 22 + 80 + 22 = 124.
void CUITreeCtrlEx::SetItemText(QTreeWidgetItem* item, const QString& text)
{
    item->setText(0, text);
    const int width = kPictureSize + QFontMetrics(m_rowFont).horizontalAdvance(text) + kPictureSize;
    item->setSizeHint(0, QSize(width, kRowHeight));
}

QTreeWidgetItem* CUITreeCtrlEx::InsertFolderItem(QTreeWidgetItem* parent, std::string id, std::string name,
                                                 std::string extra1, std::string extra2)
{
    auto* item = new QTreeWidgetItem();
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    SetItemText(item, QString::fromUtf8(kNodeTextLead) + AnsiToQString(name));
    // The record keeps the bare name, without the leading blanks of the node's text, so NameExists
    // compares names as they were given. The strings are moved only now because SetItemText above
    // still needs the name.
    m_records[item] = {parent, item, std::move(id), std::move(name), std::move(extra1), std::move(extra2)};
    return item;
}

// Adds the pending node and opens the editor on it; the result comes later, through OnEditDone,
// which either turns the node into a real one or removes it. The returned pointer is therefore
// good only until the edit ends.
QTreeWidgetItem* CUITreeCtrlEx::InsertNewFolderItem(QTreeWidgetItem* parent, const std::string& extra1,
                                                    const std::string& extra2)
{
    XLOG_FUNC_TRACE("CUITreeCtrlEx::InsertNewFolderItem");
    // One node is named at a time: an earlier one still open is given up.
    if (m_pPending)
        RemovePending();
    m_pPending = InsertFolderItem(parent, "", kPendingText, extra1, extra2);
    // The node must be visible and scrolled into view before OpenEditor, which places the editor
    // from the row's rectangle at that moment.
    if (parent)
        parent->setExpanded(true);
    setCurrentItem(m_pPending);
    scrollToItem(m_pPending);
    // The pending node is already among the records, but under a name of blanks, so it does not
    // count as a taken name here.
    m_strProposedName = MakeNewFolderName(parent);
    OpenEditor(AnsiToQString(m_strProposedName));
    return m_pPending;
}

void CUITreeCtrlEx::OpenEditor(const QString& text)
{
    if (!m_pPending)
        return;
    const QRect row = visualItemRect(m_pPending);
    // The editor starts right of the folder picture and ends 100 pixels past the node's text. In a
    // row 25 pixels high it is 22 high, as the bottom edge moves up by 3.
    const int textRight = row.left() + QFontMetrics(m_rowFont).horizontalAdvance(m_pPending->text(0));
    m_pEdit->setGeometry(QRect(QPoint(row.left() + kPictureSize, row.top()),
                               QPoint(textRight + kEditorRightExtra, row.bottom() - kEditorBottomInset)));
    m_pEdit->setText(text);
    m_pEdit->show();
    m_pEdit->setFocus();
    m_pEdit->selectAll();
    m_pEdit->end(true);
    m_pEdit->home(true);
    m_bEditing = true;
}

// Ends the naming of the pending node: cancel or an empty name removes it, a taken name reopens
// the editor, and otherwise the owner's callback decides whether it stays. On a commit CUIEditEx
// has hidden itself before this call, so the editor can be shown again from in here.
void CUITreeCtrlEx::OnEditDone(int code)
{
    XLOG_FUNC_TRACE("CUITreeCtrlEx::OnEditDone");
    if (!m_pPending)
        return;
    if (code == CUIEditEx::kCancel) {
        m_bEditing = false;
        RemovePending();
        return;
    }
    // Blanks around the name are dropped before every check, so a name of blanks alone counts as
    // empty and gives the node up.
    const QString typed = m_pEdit->text().trimmed();
    m_pEdit->setText(typed);
    if (typed.isEmpty()) {
        m_bEditing = false;
        RemovePending();
        return;
    }
    const std::string name = QStringToAnsi(typed);
    QTreeWidgetItem* parent = m_pPending->parent();
    if (NameExists(parent, name)) {
        // The node shows the taken name while the window tells the user, then waits for another.
        UpdateItem(m_pPending, "0", name);
        CUIMsgEvent taken(WM_TREE_NAME_EXISTS, 0, 0);
        QApplication::sendEvent(window(), &taken);
        // The event is handled inside sendEvent, and its handler may have deleted the node;
        // ForgetRecords has then cleared m_pPending.
        if (!m_pPending)
            return;
        // The taken name must leave the record again, or the next NameExists would find the
        // pending node itself as its own sibling.
        UpdateItem(m_pPending, "0", "");
        setCurrentItem(m_pPending);
        OpenEditor(typed);
        return;
    }
    m_bEditing = false;
    // A folder is made only under a parent with a catalog id. A pending top node, or one under a
    // parent without an id, falls through to RemovePending, as does one in a tree without a
    // callback.
    const std::string parentId = parent ? GetItemId(parent) : std::string();
    if (!parentId.empty() && m_createFolder) {
        // The callback gets a copy it may change; the node keeps the name that was typed.
        std::string sent = name;
        std::string newId;
        // The callback is the owner's code and may destroy the tree, delete the node or start
        // another one. Both are compared afterwards, the tree first, since m_pPending may only be
        // read while the tree exists.
        QPointer<CUITreeCtrlEx> self(this);
        QTreeWidgetItem* pending = m_pPending;
        const bool made = m_createFolder(parentId, &sent, &newId);
        if (!self || m_pPending != pending)
            return;
        if (made) {
            UpdateItem(m_pPending, newId, name);
            // From here on it is an ordinary node, which a later InsertNewFolderItem no longer
            // gives up.
            m_pPending = nullptr;
            return;
        }
    }
    RemovePending();
}

// The members are cleared before the delete, because deleting the current node moves the
// selection, and slots that run on that must not find a pending node that is going away.
void CUITreeCtrlEx::RemovePending()
{
    QTreeWidgetItem* pending = m_pPending;
    m_pPending = nullptr;
    m_bEditing = false;
    if (pending)
        DeleteItem(pending);
}

// Looks the pointer up without following it, so null or a node of another tree just gives null.
// The record stays at its address until it is erased.
const tagTreeItemRecord* CUITreeCtrlEx::Record(QTreeWidgetItem* item) const
{
    const auto found = m_records.find(item);
    return found == m_records.end() ? nullptr : &found->second;
}

std::string CUITreeCtrlEx::GetItemId(QTreeWidgetItem* item) const
{
    const tagTreeItemRecord* record = Record(item);
    return record ? record->id : std::string();
}

std::string CUITreeCtrlEx::GetItemName(QTreeWidgetItem* item) const
{
    const tagTreeItemRecord* record = Record(item);
    return record ? record->name : std::string();
}

// The path is not cleared first, so text passed in ends up last: for B below A, "x.txt" becomes
// "A\B\x.txt" and an empty path "A\B\". A null item changes neither argument.
void CUITreeCtrlEx::GetItemPath(QTreeWidgetItem* item, std::string& path, std::string& id) const
{
    for (QTreeWidgetItem* node = item; node; node = node->parent()) {
        const tagTreeItemRecord* record = Record(node);
        if (!record)
            break;
        path = record->name + "\\" + path;
        id = record->id;
    }
}

// Changes id, name and shown text together and leaves the two extra texts alone. False, with
// nothing changed, for a node without a record.
bool CUITreeCtrlEx::UpdateItem(QTreeWidgetItem* item, const std::string& id, const std::string& name)
{
    const auto found = m_records.find(item);
    if (found == m_records.end())
        return false;
    found->second.id = id;
    found->second.name = name;
    SetItemText(item, AnsiToQString(name));
    return true;
}

// Runs before the node is deleted, since Qt deletes the children with it. Records left behind
// would be keyed by dead pointers, and NameExists would still find their names.
void CUITreeCtrlEx::ForgetRecords(QTreeWidgetItem* item)
{
    for (int i = 0; i < item->childCount(); ++i)
        ForgetRecords(item->child(i));
    m_records.erase(item);
    if (item == m_pPending)
        m_pPending = nullptr;
}

void CUITreeCtrlEx::DeleteItem(QTreeWidgetItem* item)
{
    // Only nodes of this tree: a handle of another tree is never touched.
    if (!item || item->treeWidget() != this)
        return;
    ForgetRecords(item);
    delete item;
}

void CUITreeCtrlEx::ExpandToItem(const std::string& id)
{
    if (id.empty()) {
        if (QTreeWidgetItem* first = topLevelItem(0))
            setCurrentItem(first);
        return;
    }
    QTreeWidgetItem* first = nullptr;
    // The iterator also visits collapsed branches, and goes on after the first match, because the
    // same id may occur on several nodes and each is opened.
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if (GetItemId(*it) != id)
            continue;
        if (!first)
            first = *it;
        for (QTreeWidgetItem* node = *it; node; node = node->parent())
            node->setExpanded(true);
    }
    if (first) {
        setCurrentItem(first);
        scrollToItem(first);
    }
}

// Compares exactly, byte for byte and with case, among the nodes with the same parent; a null
// parent means the top nodes. It scans the records of the whole tree.
bool CUITreeCtrlEx::NameExists(QTreeWidgetItem* parent, const std::string& name) const
{
    for (const auto& [item, record] : m_records)
        if (record.parent == parent && record.name == name)
            return true;
    return false;
}

std::string CUITreeCtrlEx::MakeNewFolderName(QTreeWidgetItem* parent) const
{
    // Converted to the ANSI code page because the records hold such text; the UTF-8 bytes would
    // not compare equal.
    const std::string base = WideToAnsi(Utf8ToWide(kNewFolderName));
    if (!NameExists(parent, base))
        return base;
    for (int number = 2; number <= kMaxNumberedName; ++number) {
        const std::string name = base + " (" + std::to_string(number) + ")";
        if (!NameExists(parent, name))
            return name;
    }
    // All 98 numbered names are taken as well. The plain name is proposed anyway, and OnEditDone
    // reports it as taken if it is committed unchanged.
    return base;
}

// An id match replaces the open or closed folder picture, and the last match wins. An empty id
// matches nothing, as a search starting past its end finds nothing. The reference is to a member,
// so it lives as long as the tree.
const QPixmap& CUITreeCtrlEx::FolderPixmap(QTreeWidgetItem* item) const
{
    const QPixmap* picture = item->isExpanded() ? &m_folderOpen : &m_folder;
    const std::string id = GetItemId(item);
    // After the first character: a folder whose id is exactly the fixed one keeps the plain picture.
    if (id.find(kPicturesId, 1) != std::string::npos)
        picture = &m_pictures;
    if (id.find(kVideosId, 1) != std::string::npos)
        picture = &m_videos;
    if (id.find(kDocumentsId, 1) != std::string::npos)
        picture = &m_documents;
    return *picture;
}

// Paints the whole row without calling the base class, so anything Qt would add, such as a focus
// frame or a delegate's output, does not appear.
void CUITreeCtrlEx::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    QTreeWidgetItem* item = itemFromIndex(index);
    if (!item)
        return;
    const QRect cell = visualRect(index);
    const int top = option.rect.top();
    const int height = option.rect.height();
    const int textLeft = cell.left();
    // The band covers the full scrollable width. With a viewport of 200 and a scroll maximum of 60
    // it is 260 wide; scrolled to the end it runs from -60 to 200.
    const int width = std::max(viewport()->width(), horizontalScrollBar()->maximum() + viewport()->width());
    // The selection shows whether or not the tree has the focus.
    if (item->isSelected())
        painter->fillRect(QRect(-horizontalOffset(), top, width, height - 1), kSelectionBand);
    if (item->childCount() > 0 && m_bDrawGlyphs) {
        const QPixmap& glyph = item->isExpanded() ? m_glyphExpanded : m_glyphCollapsed;
        if (!glyph.isNull())
            painter->drawPixmap(textLeft - kGlyphLeft, top + kGlyphTop, glyph);
    }
    const QPixmap& folder = FolderPixmap(item);
    if (!folder.isNull())
        painter->drawPixmap(
            QRect(textLeft - 2, top + (height - kPictureSize) / 2, kPictureSize, kPictureSize), folder);
    painter->setFont(m_rowFont);
    painter->setPen(kRowText);
    const int textHeight = QFontMetrics(m_rowFont).height();
    painter->drawText(QRect(textLeft + kPictureSize, top + (height - textHeight - 2) / 2 + 1,
                            std::max(0, width - textLeft), textHeight),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item->text(0));
}

void CUITreeCtrlEx::drawBranches(QPainter*, const QRect&, const QModelIndex&) const
{
    // The glyphs are drawn with the row.
}

void CUITreeCtrlEx::mousePressEvent(QMouseEvent* event)
{
    // While a name is typed a click only takes the focus, which ends the edit.
    setFocus(Qt::MouseFocusReason);
    // setFocus delivers the focus loss to the editor at once, so OnEditDone has already run. A
    // finished name lets the click go on; a taken one has reopened the editor, and the click is
    // dropped.
    if (m_bEditing)
        return;
    // Looked up only now, since the end of the edit may have removed a node. A press on the expand
    // glyph selects the row too, where Qt alone would just expand or collapse it.
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
        setCurrentItem(item);
    QTreeWidget::mousePressEvent(event);
}

void CUITreeCtrlEx::wheelEvent(QWheelEvent* event)
{
    // Tested before setFocus, unlike in mousePressEvent, so turning the wheel does not end the
    // edit. Accepting the event also keeps a parent from scrolling.
    if (m_bEditing) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    QTreeWidget::wheelEvent(event);
}
