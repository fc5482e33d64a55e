// CSelRemoteDirDlg: the modal dialog "选择同步目录" in which the user picks the cloud folder at the top
// of the cloud disk that a local folder is bound to, or makes a new one there (CNewRemoteFolderDlg).
// Folders that are bound already show a disabled radio button; the phone client's three folders show
// their own pictures. OK hands back the picked folder's name (and, for a listed folder, its catalog
// id); OK with nothing picked hands back an empty name.
//
// The listing runs on a worker thread that touches no window (CSyncFolderManageDlg::ListRootOnWorker);
// the dialog joins it when it goes. Everything else runs on the GUI thread.
// Built from the skin form "SelRemoteDirDUI", its list items from "SelRemoteDirItemForm".
#pragma once

#include "inc/server/src/CatalogInfo.h"
#include "skin/SkinObjRes.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CSelRemoteDirDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr unsigned WM_SHOW_REMOTE_DIR = 1025;
    // The longest name handed back, in characters (the caller's buffer of the system held 261).
    static constexpr size_t kMaxNameChars = 260;

    explicit CSelRemoteDirDlg(QWidget* parent);
    ~CSelRemoteDirDlg() override;

    // Receives the picked name on OK (may be null).
    void SetFolderName(std::wstring* buffer) { m_pNameBuffer = buffer; }
    // Builds the form and runs the dialog: QDialog::Accepted for OK, QDialog::Rejected for close and
    // cancel, also without a skin.
    int DoModal();
    // The catalog id of the folder picked on OK; empty when nothing or a folder made here was picked.
    const std::string& PickedCatalogId() const { return m_strPickedId; }
    // Whether the listing has come back (filled or failed).
    bool IsListed() const { return m_bListed; }

    // True when the cloud folder is bound to a local folder, or when there is no user database.
    static bool IsFolderSynced(const std::string& catalogID);

protected:
    void customEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OnCreate();
    void OnInitDialog();
    void OnTimer();
    void ListingDone(int result, std::vector<tagCatalogInfo> folders);
    // kind 1: the listed folders; kind 2: the folder just made (its name in the buffer) at the end.
    void ShowRemoteDirTree(int kind);
    void AddItem(const std::string& catalogID, const QString& name, bool bound);
    void OnRadioClicked(int index, QWidget* radio);
    void OnOK();
    void NewRemoteFolder();

    std::wstring* m_pNameBuffer = nullptr;
    std::wstring m_strNewName;
    QString m_strPickedName;
    std::string m_strPickedId;
    int m_nItem = 0;
    std::vector<tagCatalogInfo> m_vecRootCatalogs;
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_pAlive = std::make_shared<std::atomic<bool>>(true);
    bool m_bListed = false;
    bool m_bTraceStarted = false;

    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pCreateFolderBtn = nullptr;
    IDUIStatic* m_pListView = nullptr;
    IDUIStatic* m_pScroll = nullptr;
    IDUIStatic* m_pLoadingStatic = nullptr;
    IDUIStatic* m_pLoadingAnimate = nullptr;
};
