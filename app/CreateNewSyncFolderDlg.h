// CCreateNewSyncFolderDlg: "新建同步文件夹", the dialog of the file manager's "new sync folder" command.
// The user names a folder; it is made inside the local folder the command was given on and, with the
// same name, at the top of the cloud disk, and the two are bound as a sync pair. A name is refused
// before anything is made when it is empty, holds a character the cloud refuses, ends with ".", does not
// fit a local path (an absolute parent, NAME_MAX bytes per name, PATH_MAX bytes in all), exists locally
// or is the name of a folder at the top of the cloud disk (all of it read, page by page). A failing
// cloud folder takes the new local folder away again. Built from the skin form
// "CreatNewSyncFolderDUI"; made by the launcher (CTansyApp::ShowCreatNewSyncFolder). GUI thread only.
#pragma once

#include "inc/server/src/CatalogInfo.h"
#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class CCreateNewSyncFolderDlg : public QDialog
{
    Q_OBJECT

public:
    // The entries one listing page asks for after the first.
    static constexpr int kPageEntries = 200;

    explicit CCreateNewSyncFolderDlg(QWidget* parent);

    // Builds the form (false without a skin) and initialises the dialog.
    bool Create();
    // The local folder the new one is made in; an empty path keeps the one stored. Ends with "/".
    void GetData(const std::string& parentPath);
    const std::string& ParentPath() const { return m_strParentPath; }

    // Runs every check and, when they pass, makes and binds the folders; false (with a box shown)
    // when the dialog is to stay.
    bool CheckFileName(const QString& typed);
    // False for a name holding a forbidden character or ending with ".".
    static bool NameCheck(const QString& name);
    // Reads every entry of the cloud root into the list; false (list cleared) when a page fails.
    bool GetRemoteDir();
    const std::vector<tagCatalogInfo>& RemoteDirs() const { return m_vecRemoteDirs; }
    // The number of listing pages the last GetRemoteDir asked for.
    int PagesRead() const { return m_nPagesRead; }
    // Whether the "sync set" tip is due now (TIPS_END of the UI database), and shows it when it is.
    bool ShowTips();

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnConfirm();
    void Refuse(const QString& text);

    std::string m_strParentPath;
    std::vector<tagCatalogInfo> m_vecRemoteDirs;
    int m_nPagesRead = 0;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pNameEdit = nullptr;
};
