// CInitSyncDirDlg: "设置同步文件夹", shown once per account after the first sign-in while the account
// has no sync folder. It lists the folders at the top of the cloud disk with check boxes (the phone
// client's three folders ticked), proposes a local root folder, and on OK makes one local folder per
// ticked cloud folder below the root, marks each cloud folder as a sync folder, binds each pair in the
// engine, copies the welcome manual into the root and starts syncing. Every ending opens the virtual
// drive (Enter aside, which only closes the dialog).
//
// The cloud listing runs on a worker thread; its result reaches the dialog as a queued call on the GUI
// thread (CGuiCalls), which hides the loading line (1361) and fills the tree (1360) or shows the
// listing's failure. A cloud name never leads outside the root: names holding "/" or equal to "." or
// ".." are refused, and a folder in the way that is not a plain directory is not used.
//
// Built from the skin form "InitSyncDirDUI"; made hidden by the launcher, shown 5 ms after Create.
// GUI thread only (the worker touches no window).
#pragma once

#include "inc/server/src/CatalogInfo.h"
#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class CInitSyncDirDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr unsigned WM_SHOW_REMOTE_TREE = 1360;
    static constexpr unsigned WM_HIDE_TREE_LOADING = 1361;

    // One row of the tree: the cloud folder and its item.
    struct tagTreeRecord
    {
        std::string catalogID;
        std::string catalogName;
        std::string catalogType;
        QTreeWidgetItem* item = nullptr;
    };

    explicit CInitSyncDirDlg(QWidget* parent);
    ~CInitSyncDirDlg() override;

    // Builds the form (false without a skin or form), proposes the local root and starts the timer
    // that shows the dialog and reads the cloud.
    bool Create();

    // A file system the local root could go on: its mount point, its free bytes, whether this user
    // may write there.
    struct tagRootRoom
    {
        std::string path;
        uint64_t freeBytes = 0;
        bool writable = false;
    };
    // Where the local root is proposed: the home folder, or a mount point with more room that the user
    // may write and that holds data rather than the system (below the home, /media, /mnt or
    // /run/media; never "/" or another system folder, even for a user who may write there). `rooms`
    // holds the home folder's own room under its path.
    static std::string ChooseLocalRoot(const std::string& home, const std::vector<tagRootRoom>& rooms);

    // The phone client's folders, by their names.
    static bool IsSystemFolder(const std::string& ansiName);
    // The text a name shows with: a long one as its first 12 characters, "..." and its last 12.
    static QString ShownName(const std::string& ansiName);
    // Whether a local root path is acceptable: the sync paths' rules (syncrules::NameCheck), a trailing
    // "/" aside.
    static bool CheckFolderName(const QString& path);
    // The local folder a cloud folder name gets below the root; "" for a name that cannot be one
    // (plat::IsPlainName).
    static std::string LocalPathFor(const std::string& root, const std::string& ansiName);
    // Makes, marks and binds every ticked folder below the root; the number that failed.
    int CreateDirAndBind(const std::string& root);
    // The welcome manual from the installation folder into the folder; true when it was copied.
    static bool CopyUserManual(const std::string& target);

    const std::vector<tagTreeRecord>& Records() const { return m_vecRecords; }
    // Whether the cloud listing has come back (filled or failed).
    bool IsListed() const { return m_bListed; }

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnTimer();
    void ShowRemoteDir();
    void OnBtnClickOK();
    void OnCancel();
    void OnSelect();
    void ShowNoFolderNotice();
    void ShowPathInvalid(const QString& caption);
    void ListingDone(int result, std::vector<tagCatalogInfo> folders);

    std::vector<tagCatalogInfo> m_vecCloudFolders;
    std::vector<tagTreeRecord> m_vecRecords;
    std::thread m_worker;
    // Cleared when the dialog goes: the worker's result is then dropped.
    std::shared_ptr<std::atomic<bool>> m_pAlive = std::make_shared<std::atomic<bool>>(true);
    bool m_bListed = false;
    bool m_bEnded = false;
    bool m_bTraceStarted = false;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pSelectBtn = nullptr;
    IDUIStatic* m_pGuideBtn = nullptr;
    QTreeWidget* m_pTree = nullptr;
    IDUIStatic* m_pSyncDirEdit = nullptr;
    IDUIStatic* m_pLoadingStatic = nullptr;
    IDUIStatic* m_pLoadingAnimate = nullptr;
};
