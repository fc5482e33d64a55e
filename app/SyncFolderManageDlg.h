// CSyncFolderManageDlg: the window "管理同步文件夹". It lists the folders at the top of the cloud disk,
// marks each as bound to a local sync folder or not, and binds one folder, binds several under one
// local parent folder, or unbinds one. Binding marks the cloud folder as a sync folder (type "7", sent
// with the ignore-event header so that this device is not told of its own change) and ends in
// CTansyApp::SetLocalPath; unbinding goes through CTansyApp::AnnulSync.
//
// The listing runs on a worker thread that touches no window: its result comes back as a queued call
// (CGuiCalls) that the window takes only while it is alive, and the window joins the worker when it
// goes. Everything else runs on the GUI thread.
//
// Also the nesting check and the file helpers the sync-folder dialogs share (syncrules).
// Built from the skin form "ManageSyncFolderDUI", its list items from "SyncFolderItemForm".
#pragma once

#include "inc/server/src/CatalogInfo.h"
#include "inc/server/src/ICatalog.h"
#include "skin/SkinObjRes.h"

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QPixmap;

class CSyncFolderManageDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr unsigned WM_SHOW_REMOTE_DIR = 1025;
    static constexpr unsigned WM_GET_CLOUD_DISK_FAILED = 1026;
    // More files than this in a folder just bound: the task-list window's tip of kind 6.
    static constexpr int64_t kCheckingTipFiles = 30;

    // One listed cloud folder (texts of the SDK's records, ANSI code page).
    struct tagSyncFolderItem
    {
        std::string catalogID;
        std::string catalogName;
        std::string catalogType;
        bool bound = false;
    };

    explicit CSyncFolderManageDlg(QWidget* parent);
    ~CSyncFolderManageDlg() override;

    // Builds the form (false without a skin or form), sets the window up and starts the listing.
    bool Create();

    // The nesting check of the sync-folder dialogs over "SyncDirPath": -1 when the path is, lies inside
    // or holds a sync folder, else 0.
    static int FindCloudFile(const std::string& path);
    static int IsCanSync(const std::string& path, const std::string& registered);
    static bool CreateFileEx(const std::string& path);
    static int64_t CountDirectory(const std::string& path);
    // The bound local path of a cloud folder; "" when it is not bound or there is no user database.
    static std::string BoundPathOf(const std::string& catalogID, bool* bound = nullptr);

    // Marks the cloud folder as a sync folder (type "7", with the ignore-event header): the server's
    // result, logged when it failed.
    static int MarkSyncFolder(const tagSyncFolderItem& entry);

    // The listing of the cloud root's folders that the sync-folder dialogs ask for (the signed-in
    // account's).
    static tagGetDiskParam RootListing();
    using ListingDoneCall = std::function<void(int result, std::vector<tagCatalogInfo> folders)>;
    // Lists on a worker thread that touches no window; `done` runs on the GUI thread (a queued call)
    // only while `alive` holds. The owner clears `alive` and joins the thread before it goes.
    static std::thread ListRootOnWorker(tagGetDiskParam request, const char* traceName,
                                        std::shared_ptr<std::atomic<bool>> alive, ListingDoneCall done);

    const std::map<int, tagSyncFolderItem>& FolderItems() const { return m_mapFolderItems; }
    // Whether the listing has come back (filled or failed).
    bool IsListed() const { return m_bListed; }
    // True while one of the window's boxes or its path dialog is up: a new request to open the window
    // then does nothing.
    bool IsBusy() const { return m_nModal > 0 || !isEnabled(); }
    // The selected rows, in the list's order.
    std::vector<int> Selected() const;

protected:
    void customEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnTimer();
    void ListingDone(int result, std::vector<tagCatalogInfo> folders);
    void OnShowRemoteDir();
    void OnGetCloudDiskFailed();
    void OnItemClicked(int index);
    void OnOneItemSelected();
    void OnMultiItemSelected();
    void OnSetSyncBtnClick();
    void SetOneFolderSync();
    void BindMultiFolder(const std::string& parent);
    void OnCancelSyncBtnClick();
    void OnClose();
    // The selection shown again in the list from m_vecSelected.
    void ApplySelection();
    // Nothing selected: the name hidden, "未选择文件夹" shown, both panels hidden.
    void ShowNothingSelected();
    void ShowBoundPanel(const std::string& localPath);
    void ShowUnboundPanel();
    void MoveLineBelow(IDUIStatic* label);
    void SetItemImage(int index, const tagSyncFolderItem& entry);
    const QPixmap* ImageOf(const tagSyncFolderItem& entry) const;
    int Box(const QString& text, unsigned buttons, unsigned icon, bool withParent = true);

    std::vector<tagCatalogInfo> m_vecRootCatalogs;
    std::map<int, tagSyncFolderItem> m_mapFolderItems;
    std::vector<int> m_vecSelected;
    int m_nCurrent = -1;
    // The keyboard's modifiers of the latest press in the list (a click's notice comes later).
    Qt::KeyboardModifiers m_clickModifiers;
    int m_nModal = 0;
    std::string m_strDocId;
    std::string m_strPicId;
    std::string m_strVideoId;
    std::thread m_worker;
    // Cleared when the window goes: the worker's result is then dropped.
    std::shared_ptr<std::atomic<bool>> m_pAlive = std::make_shared<std::atomic<bool>>(true);
    bool m_bListed = false;
    bool m_bClosing = false;
    bool m_bTraceStarted = false;

    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pBottomCloseBtn = nullptr;
    IDUIStatic* m_pListViewSyncFolder = nullptr;
    IDUIStatic* m_pScroll = nullptr;
    IDUIStatic* m_pLoadingStatic = nullptr;
    IDUIStatic* m_pLoadingAnimate = nullptr;
    IDUIStatic* m_pNotSelFolderStatic = nullptr;
    IDUIStatic* m_pSyncFolderNameStatic = nullptr;
    IDUIStatic* m_pUpRightlineStatic = nullptr;
    IDUIStatic* m_pSetSyncInfoForm = nullptr;
    IDUIStatic* m_pSyncFolderInfoStatic = nullptr;
    IDUIStatic* m_pCancelSyncBtn = nullptr;
    IDUIStatic* m_pNotSetSyncForm = nullptr;
    IDUIStatic* m_pNotSetSyncStatic = nullptr;
    IDUIStatic* m_pSetSyncBtn = nullptr;
};
