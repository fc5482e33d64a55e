// CHostWindow: the shell host's file-browser window. A tree (the Computer root with the namespace
// junctions, each enumerated through its module's IShellFolder), an address bar, and one view area that
// shows the Computer root, a local folder as a plain list, or a module's own view (IShellView) created
// inside the window and driven through the window's IShellBrowser (CHostBrowser).
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/ShellView.h"
#include "platform/shellqt/DropTargetBridge.h"
#include "skin/WndEndpoint.h"

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CContextMenuHost;
class CHostBrowser;
class CMemStream;
class COverlayIdentifiers;
class QMenu;
class QMimeData;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class CHostWindow : public QMainWindow
{
    Q_OBJECT

public:
    static const QString kComputerName;
    // A local item's data: its full path, and the overlay the handlers gave it (-1 for none; the index
    // among COverlayIdentifiers' handlers).
    static constexpr int kPathRole = Qt::UserRole + 3;
    static constexpr int kOverlayRole = Qt::UserRole + 4;
    // The host's own commands in its context menus; the handlers' ids start at
    // CContextMenuHost::kFirstHandlerId.
    enum Command : UINT
    {
        kCmdOpen = 1,
        kCmdCut,
        kCmdCopy,
        kCmdPaste,
        kCmdDelete,
        kCmdProperties,
        kCmdRefresh,
    };

    explicit CHostWindow(QWidget* parent = nullptr);
    ~CHostWindow() override;

    // Opens what the address bar names: the Computer root ("" or its name), a local folder's full path,
    // a junction by its name or "::{class id}". 0, or -1 when there is no such place.
    int OpenAddress(const QString& address);
    // Opens an absolute list of the host's (CHostPidl). 0 or -1.
    int BrowseTo(PCIDLIST_ABSOLUTE pidl);
    // Opens a local folder with one of its items selected. 0 or -1.
    int OpenSelected(const QString& folder, const QString& item);

    // What the address bar shows: the Computer root's name, a local folder's path or a junction's name.
    QString Address() const;
    // The local folder shown, empty when the window shows no local folder.
    std::string LocalPath() const { return m_localPath; }
    // Rereads the Computer root's junctions and the view shown.
    void Refresh();

    // The window's endpoint (class SHELL_VIEW_CLASS), through which the program tells the views that an
    // item, a folder or the settings changed (CShellViews). 0 or the endpoint's error.
    int OpenEndpoint();
    int OnViewMessage(const plat::CopyData& message);

    // The context menu showing (right click or the menu key on the tree or the local view), or null.
    QMenu* ContextMenu() const;
    // The local view's commands on its selection (or the folder shown, for a paste).
    void RunLocalCommand(UINT id, const std::vector<std::string>& selection);
    // The property frame of local items: the host's own page and the registered property-sheet
    // handlers' pages. Modeless; the frame last opened, or null.
    void ShowProperties(const std::vector<std::string>& paths);
    QWidget* PropertyFrame() const { return m_propertyFrame.data(); }
    // The overlay handlers (loaded when first needed).
    COverlayIdentifiers& Overlays();

    IShellBrowser* Browser();
    IShellView* ActiveView() const { return m_view.Get(); }
    QWidget* ViewArea() const;
    QWidget* StatusWidget() const;
    QWidget* TreeWidget() const;

    // A new window showing a local folder (the opener of ShellWindows.h); false when it cannot.
    static bool OpenNewWindow(const std::string& path);

    // For CHostBrowser.
    HRESULT BrowseFromView(PCUIDLIST_RELATIVE pidl, UINT flags);
    void SetStatusText(const QString& text);
    HRESULT ViewStateStream(DWORD mode, IStream** stream);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnLocalContextMenu(const QPoint& at);
    void OnTreeContextMenu(const QPoint& at);
    void PopUp(const QPoint& global, const std::string& directory, size_t tail);
    std::vector<std::string> SelectedPaths() const;
    void AskOverlay(QListWidgetItem* item);
    void ReaskOverlay(const std::string& path);
    void BuildTree();
    void ExpandJunction(QTreeWidgetItem* item);
    void OnTreeClicked(QTreeWidgetItem* item);
    void OnItemActivated(QListWidgetItem* item);
    bool OnListDrag(QEvent* event);
    bool OnLocalDrop(class QDropEvent* drag);
    void CloseView();
    int ShowComputer();
    int ShowLocal(const std::string& path);
    int ShowModule(REFCLSID clsid, PCUIDLIST_RELATIVE rest);
    int ShowModuleList(IShellFolder* folder, PIDLIST_ABSOLUTE full, const QString& name);
    void SetCurrent(PIDLIST_ABSOLUTE pidl, const QString& address);

    QLineEdit* m_address;
    QTreeWidget* m_tree;
    QStackedWidget* m_stack;
    QListWidget* m_items;
    QWidget* m_viewArea;

    CWndEndpoint m_endpoint;
    CHostBrowser* m_browser = nullptr;
    CComPtr<IShellFolder> m_viewFolder;
    CComPtr<IShellView> m_view;
    // A module folder shown as the plain list; a drag over it goes to the folder's drop target.
    CComPtr<IShellFolder> m_listFolder;
    CDropTargetBridge m_listDrops;
    QWidget* m_viewWidget = nullptr;
    PIDLIST_ABSOLUTE m_current = nullptr;
    QString m_addressText;
    std::string m_localPath;
    // The view-state streams, one per place (its address), kept for the window's life.
    std::map<std::string, std::vector<uint8_t>> m_viewStates;
    std::vector<std::pair<std::string, CComPtr<CMemStream>>> m_openStates;

    std::unique_ptr<COverlayIdentifiers> m_overlays;
    // The context menu shown, its handlers and the selection they were given.
    std::unique_ptr<CContextMenuHost> m_menuHost;
    std::unique_ptr<QMimeData> m_menuData;
    QPointer<QWidget> m_menu;
    QPointer<QWidget> m_propertyFrame;
    // What a cut or copy put on the clipboard, so that a paste of the same items moves them after a cut.
    std::vector<std::string> m_cutPaths;
};
