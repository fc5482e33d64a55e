// CXListBox: a list of coloured lines (the address book's and sharing windows' logs and contact lists).
// Each line carries a text and a background colour from a fixed table of sixteen; the list keeps at
// most a set number of lines and, when full, drops its oldest ones to make room; the selected lines
// copy to the clipboard as text; the line under the mouse shows a tooltip from the contact it stands
// for. GUI thread only.
#pragma once

#include <QColor>
#include <QListWidget>
#include <QString>

class QMenu;

class CXListBox : public QListWidget
{
public:
    // The colour table's indices.
    enum Color
    {
        Black = 0,
        White = 1,
    };
    static constexpr int kColorCount = 16;
    // How many of the oldest lines go when the list is full.
    static constexpr int kDropWhenFull = 20;
    // The commands of the owner's context menu (QAction::data of its actions).
    enum Command
    {
        CmdClear = 57632,
        CmdCopy = 57634,
        CmdSelectAll = 57642,
        CmdDelete = 32774,
    };
    // Sent to the parent window for CmdDelete (the owner's "&删除").
    static constexpr unsigned kDeleteMessage = 1225;

    explicit CXListBox(QWidget* parent = nullptr);

    // Appends a line in that text colour (black when colours are off or the index is not in the table)
    // on white; line breaks become blanks. Returns its index, or -1 when it could not be added.
    int AddLine(int color, const QString& text);
    // The colour of a table index; black for one outside it.
    static QColor TableColor(int index);
    // The lines' texts that the copy command puts on the clipboard: each selected line, without
    // surrounding line breaks, with a line feed after it and tabs as blanks.
    QString SelectedText() const;
    // The commands above.
    void OnCommand(int command);
    // The owner's context menu; its actions' data are commands.
    void SetContextMenu(QMenu* menu) { m_pContextMenu = menu; }
    // The two display texts of the contact a line stands for: the tooltip shows the second when it is
    // not empty, else the first.
    void SetLineContact(int line, const QString& first, const QString& second);
    void EnableToolTips(bool enable) { m_bToolTips = enable; }
    // Most lines the list keeps (the room the list has).
    void SetLineLimit(int limit) { m_nLineLimit = limit; }
    void SetUseColors(bool use) { m_bUseColors = use; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool AddString(const QString& line);

    bool m_bUseColors = true;
    bool m_bToolTips = true;
    int m_nLineLimit = 10000;
    QMenu* m_pContextMenu = nullptr;
};
