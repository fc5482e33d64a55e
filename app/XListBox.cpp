// The coloured list box (XListBox.h).
#include "app/XListBox.h"

#include "skin/UIMsgEvent.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include <array>

namespace {

// COLORREF values (0x00BBGGRR).
constexpr std::array<unsigned, CXListBox::kColorCount> kColorTable = {
    0x000000, 0xFFFFFF, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
    0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0x8C8C8C, 0xDDEBFE,
};
constexpr unsigned kSelectedBackground = 0xFFCC99;

// The lowest byte is red: 0xFFCC99 becomes red 0x99, green 0xCC and blue 0xFF, a light blue.
QColor FromColorRef(unsigned value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// A line's raw text: the text colour + 1, the background colour + 1, then the visible text.
constexpr int kTextRole = Qt::UserRole;
constexpr int kFirstTipRole = Qt::UserRole + 1;
constexpr int kSecondTipRole = Qt::UserRole + 2;

} // namespace

CXListBox::CXListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setMouseTracking(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, FromColorRef(kSelectedBackground));
    colours.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(colours);
}

QColor CXListBox::TableColor(int index)
{
    if (index < 0 || index >= kColorCount)
        return FromColorRef(kColorTable[Black]);
    return FromColorRef(kColorTable[index]);
}

// Expects the two colour characters in front, so the line must have at least two characters. For
// colour 10 on white they are U+000B and U+0002, which give indices 10 and 1 after subtracting 1.
// A full list is left unchanged and false is returned.
bool CXListBox::AddString(const QString& line)
{
    if (count() >= m_nLineLimit)
        return false;
    auto* item = new QListWidgetItem(line.mid(2));
    item->setData(kTextRole, line);
    item->setForeground(TableColor(line.at(0).unicode() - 1));
    item->setBackground(TableColor(line.at(1).unicode() - 1));
    addItem(item);
    return true;
}

int CXListBox::AddLine(int color, const QString& text)
{
    const int textColor = (m_bUseColors && color >= 0 && color < kColorCount) ? color : Black;
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The background goes in front first, so that the text colour ends up as the first character,
    // where AddString reads it.
    line.prepend(QChar(White + 1));
    line.prepend(QChar(textColor + 1));
    bool added = AddString(line);
    if (!added) {
        if (count() < 2)
            return -1;
        setUpdatesEnabled(false);
        // Keeps at least one old line. A full list of 10000 drops 20 and ends with 9981 after the
        // new line; a full list of 15 drops 14 and ends with 2.
        const int drop = count() < kDropWhenFull ? count() - 1 : kDropWhenFull;
        // takeItem hands the item over to the caller, so it has to be deleted here. Index 0 is the
        // oldest remaining line in each round.
        for (int i = 0; i < drop; ++i)
            delete takeItem(0);
        added = AddString(line);
        setUpdatesEnabled(true);
    }
    if (!added)
        return -1;
    const int index = count() - 1;
    scrollToItem(item(index), QAbstractItemView::PositionAtTop);
    clearSelection();
    return index;
}

// Joins the lines in list order, whatever order they were selected in, and skips the two colour
// characters. A line "a", tab, "b" is copied as "a b" and a line feed.
QString CXListBox::SelectedText() const
{
    QString copied;
    for (int i = 0; i < count(); ++i) {
        const QListWidgetItem* line = item(i);
        if (!line->isSelected())
            continue;
        QString text = line->data(kTextRole).toString().mid(2);
        while (text.startsWith(QLatin1Char('\r')) || text.startsWith(QLatin1Char('\n')))
            text.remove(0, 1);
        while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (!text.contains(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        copied += text;
    }
    return copied;
}

void CXListBox::OnCommand(int command)
{
    switch (command) {
    case CmdCopy: {
        const QString text = SelectedText();
        // With nothing selected the clipboard keeps what it had.
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        break;
    }
    case CmdClear:
        clear();
        break;
    case CmdSelectAll:
        selectAll();
        break;
    case CmdDelete:
        if (parentWidget()) {
            // The list removes nothing itself; the parent decides what to delete. sendEvent does
            // not take ownership, so the message can live on the stack.
            CUIMsgEvent message(kDeleteMessage, 0, 0);
            QCoreApplication::sendEvent(parentWidget(), &message);
        }
        break;
    default:
        break;
    }
}

void CXListBox::SetLineContact(int line, const QString& first, const QString& second)
{
    // item() gives null for an index outside the list, and the call then does nothing.
    if (QListWidgetItem* entry = item(line)) {
        entry->setData(kFirstTipRole, first);
        entry->setData(kSecondTipRole, second);
    }
}

void CXListBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_pContextMenu)
        return;
    // exec waits for the user and returns null when the menu is dismissed. An action without data
    // yields 0, which OnCommand ignores.
    if (const QAction* chosen = m_pContextMenu->exec(event->globalPos()))
        OnCommand(chosen->data().toInt());
}

bool CXListBox::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip || !m_bToolTips)
        return QListWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QListWidgetItem* line = itemAt(help->pos());
    QString tip;
    if (line) {
        tip = line->data(kSecondTipRole).toString();
        if (tip.isEmpty())
            tip = line->data(kFirstTipRole).toString();
    }
    // Also hides a tooltip left from another line when the mouse is over empty space or a line
    // without a contact. A tip that is not empty implies that line is set, so the rectangle below
    // belongs to a real item.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport(), visualItemRect(line));
    return true;
}
