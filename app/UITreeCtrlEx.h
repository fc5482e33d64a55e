// CUITreeCtrlEx: the owner-painted tree of cloud folders, in which the user picks the cloud folder a
// local folder is synced with or a file is saved to. Each node is one cloud folder with a record (its
// catalog id and name, and two texts kept for the owner). Rows are 25 pixels high with a folder picture,
// expand glyphs and a light blue selection band; the phone client's three unsynchronised folders get
// pictures of their own. A "new folder" node opens directly in an in-place editor (CUIEditEx); the name
// is checked against the node's siblings (a taken name sends WM_TREE_NAME_EXISTS to the tree's window
// and reopens the editor), and the folder is made on the server by the owner's callback.
//
// Each tree edits and deletes only its own nodes: several trees may be open at once.
//
// Record texts are narrow text in the ANSI code page (StringConvert.h); nodes show them converted.
// GUI thread only.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <string>

class CUIEditEx;
class CUIWndBase;

// Sent (not posted) as a CUIMsgEvent to the tree's window when a typed name is taken; wParam and lParam 0.
inline constexpr unsigned WM_TREE_NAME_EXISTS = 6452;

struct tagTreeItemRecord
{
    QTreeWidgetItem* parent = nullptr;
    QTreeWidgetItem* item = nullptr;
    std::string id;
    std::string name;
    std::string extra1;
    std::string extra2;
};

class CUITreeCtrlEx : public QTreeWidget
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 25;
    static constexpr int kMaxNameChars = 258;

    // Makes the folder on the server: the parent's catalog id, the typed name, and the new folder's
    // catalog id out; true when the folder was made.
    using CreateFolderCallback =
        std::function<bool(std::string parentId, std::string* name, std::string* newId)>;

    explicit CUITreeCtrlEx(QWidget* parent = nullptr);
    ~CUITreeCtrlEx() override;

    // A tree in place of a control of a form: same parent, place, size and object name; the control
    // is deleted. Null when there is nothing to replace.
    static CUITreeCtrlEx* ReplaceControl(QWidget* control);
    // The same in a plain dialog (CUIWndBase) in place of its tree view, with the expand glyphs of the
    // dialog's image folder; the tree belongs to the dialog.
    static CUITreeCtrlEx* ReplaceInDialog(const CUIWndBase& dialog, QWidget* treeView);

    void SetFolderImages(const QString& expanded, const QString& folder);
    void SetUnsyncFolderImages(const QString& pictures, const QString& videos, const QString& documents);
    void SetExpandImages(const QString& expanded, const QString& collapsed);
    void SetCreateFolderCallback(CreateFolderCallback callback) { m_createFolder = std::move(callback); }

    // A node as the last child of the parent (null: a top node).
    QTreeWidgetItem* InsertFolderItem(QTreeWidgetItem* parent, std::string id, std::string name,
                                      std::string extra1 = {}, std::string extra2 = {});
    // A node that looks empty, selected, with the editor open on it and a proposed name.
    QTreeWidgetItem* InsertNewFolderItem(QTreeWidgetItem* parent, const std::string& extra1 = {},
                                         const std::string& extra2 = {});

    std::string GetItemId(QTreeWidgetItem* item) const;
    std::string GetItemName(QTreeWidgetItem* item) const;
    // Puts "name\" of the item and of each ancestor in front of path, so that it reads from the top
    // node down; id ends as the top node's catalog id.
    void GetItemPath(QTreeWidgetItem* item, std::string& path, std::string& id) const;
    bool UpdateItem(QTreeWidgetItem* item, const std::string& id, const std::string& name);
    // Removes the node with its record and those of its children.
    void DeleteItem(QTreeWidgetItem* item);
    // "" selects the first node; otherwise expands every node with that id and its ancestors and
    // selects the first such node.
    void ExpandToItem(const std::string& id);
    bool NameExists(QTreeWidgetItem* parent, const std::string& name) const;
    // "新建文件夹", else "新建文件夹 (n)" with the first free n from 2 to 99, else "新建文件夹".
    std::string MakeNewFolderName(QTreeWidgetItem* parent) const;

    // The folder picture the node shows.
    const QPixmap& FolderPixmap(QTreeWidgetItem* item) const;
    // The node being named, or null; and whether the editor is open.
    QTreeWidgetItem* PendingItem() const { return m_pPending; }
    bool IsEditing() const { return m_bEditing; }
    CUIEditEx* Editor() const { return m_pEdit; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void OnEditDone(int code);
    void OpenEditor(const QString& text);
    void RemovePending();
    void ForgetRecords(QTreeWidgetItem* item);
    const tagTreeItemRecord* Record(QTreeWidgetItem* item) const;
    void SetItemText(QTreeWidgetItem* item, const QString& text);

    std::map<QTreeWidgetItem*, tagTreeItemRecord> m_records;
    CUIEditEx* m_pEdit = nullptr;
    QTreeWidgetItem* m_pPending = nullptr;
    std::string m_strProposedName;
    bool m_bEditing = false;
    CreateFolderCallback m_createFolder;
    QPixmap m_folderOpen;
    QPixmap m_folder;
    QPixmap m_pictures;
    QPixmap m_videos;
    QPixmap m_documents;
    QPixmap m_glyphExpanded;
    QPixmap m_glyphCollapsed;
    bool m_bDrawGlyphs = false;
    QFont m_rowFont;
};
