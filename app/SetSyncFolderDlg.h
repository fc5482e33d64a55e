// CSetSyncFolderDlg: the window "创建同步文件夹" that makes an existing local folder (chosen with the
// folder verb "SyncSet") a sync folder, in one of two ways: bound to a cloud folder of the same name at
// the top of the cloud disk (made as a sync folder, or an unbound one of that name after the user
// agrees), or bound to a folder picked in the cloud folder picker (CSelRemoteDirDlg). The binding
// itself is CTansyApp::SetLocalPath, as in the management window; a local folder that is, lies in or
// holds a sync folder is refused either way (CSyncFolderManageDlg::FindCloudFile).
//
// Modeless; the shell keeps one (CTansyApp::ShowSyncSetWindow). The root is listed on a worker thread
// that touches no window (CSyncFolderManageDlg::ListRootOnWorker) and that the window joins when it
// goes; the server calls of OK run on the GUI thread, as the management window's do.
// Built from the skin form "CreateSyncFolderDUI".
#pragma once

#include "inc/server/src/CatalogInfo.h"
#include "skin/SkinObjRes.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CSetSyncFolderDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSetSyncFolderDlg(const std::wstring& account, QWidget* parent = nullptr);
    ~CSetSyncFolderDlg() override;

    // Builds the form (false without a skin or form), sets the window up and starts the listing.
    bool Create();
    // The local folder to bind (shown as "路径：" and the path).
    void SetLocalPath(const std::string& localPath);
    const std::string& LocalPath() const { return m_strLocalPath; }
    // Whether the root's listing has come back (filled or failed).
    bool IsListed() const { return m_bListed; }
    // True while a binding runs or one of the window's boxes or the picker is up.
    bool IsBusy() const { return m_nModal > 0 || m_bBinding; }

protected:
    void customEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ListingDone(int result, std::vector<tagCatalogInfo> folders);
    void OnBnClickedBtnOk();
    void OnBnClickedBtnBrowser();
    void CreateSameNameFolder();
    void SelSyncFolder();
    // False when the same-name way ends here (it showed its boxes or bound an existing cloud folder).
    bool CheckName();
    // Lists the root now (on the GUI thread) into m_vecRootCatalogs: the server's result.
    int ListRootNow();
    // Marks the cloud folder as a sync folder when it is not one: false after the failure's box.
    bool MarkSyncFolder(tagCatalogInfo& catalog);
    // Binds the local folder to the cloud folder: true when bound (the window then ends).
    bool Bind(const std::string& catalogID);
    void OnOK();
    void OnCancel();
    void EnableControls(bool enable);
    int Box(const QString& text, unsigned buttons, unsigned icon);
    // The box of a failed server call: the code's own text for a suspended account, else `text`.
    void FailureBox(int result, const char* text);

    std::wstring m_strAccount;
    std::string m_strLocalPath;
    std::wstring m_strPickedName;
    std::string m_strPickedId;
    std::vector<tagCatalogInfo> m_vecRootCatalogs;
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_pAlive = std::make_shared<std::atomic<bool>>(true);
    bool m_bListed = false;
    bool m_bBinding = false;
    bool m_bTraceStarted = false;
    int m_nModal = 0;

    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pCheckedRadio = nullptr;
    IDUIStatic* m_pUnCheckedRadio = nullptr;
    IDUIStatic* m_pBrowserBtn = nullptr;
    IDUIStatic* m_pDirEdit = nullptr;
    IDUIStatic* m_pFilePathStatic = nullptr;
};
