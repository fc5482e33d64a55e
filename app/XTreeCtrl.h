// CXTreeCtrl: the address book's contact tree. The contact under the mouse shows its name as a tooltip
// (a row of the search results names its contact by its index in the contact table, any other contact
// row carries its own two display texts); the space key does nothing; the point of the last left
// press is kept for the owner. GUI thread only.
#pragma once

#include <QPoint>
#include <QTreeWidget>

class CXTreeCtrl : public QTreeWidget
{
public:
    // The parent row of the search results contains this text.
    static constexpr char kSearchResults[] = "搜索结果";
    // Item data of a contact row: a search result's index in the contact table, or the two display
    // texts of any other contact.
    static constexpr int kUserIndexRole = Qt::UserRole;
    static constexpr int kFirstTextRole = Qt::UserRole + 1;
    static constexpr int kSecondTextRole = Qt::UserRole + 2;

    explicit CXTreeCtrl(QWidget* parent = nullptr);

    // The tooltip of a row: empty for a row with children or without a parent.
    static QString TipOf(const QTreeWidgetItem* item);
    QPoint LastPressPoint() const { return m_lastPress; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QPoint m_lastPress;
};
