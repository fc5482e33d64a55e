// CNewRemoteFolderDlg: the small modal dialog in which the user names a new folder at the top of the
// cloud disk. The cloud-folder chooser gives it the folders that exist and a buffer for the name, runs
// it and refreshes its list when it ends with OK. The name is checked here first (length, characters,
// the folders listed), then the folder is made with the blocking SyncMkdir; local problems and the
// server's sensitive-name refusal show in the dialog's error line, other server failures in a box.
// Built from the skin form "NewRemoteFolderDUI". GUI thread only.
#pragma once

#include "inc/server/src/CatalogInfo.h"
#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class CNewRemoteFolderDlg : public QDialog
{
    Q_OBJECT

public:
    // The longest name in characters; the name must also fit one local file-name component (NAME_MAX
    // bytes), or the folder could never be synced.
    static constexpr int kMaxNameChars = 259;

    explicit CNewRemoteFolderDlg(QWidget* parent);
    ~CNewRemoteFolderDlg() override;

    // nameBuffer (may be null) receives the accepted name; folders are the cloud root's folders.
    void SetCatalogList(std::wstring* nameBuffer, const std::vector<tagCatalogInfo>& folders);
    // Builds the form: false without a skin or form.
    bool Create();
    // Builds the form and runs the dialog: QDialog::Accepted once the server made the folder,
    // QDialog::Rejected for close and cancel, -1 without a skin.
    int DoModal();

    // True when the name holds none of the characters the cloud refuses.
    static bool NameCheck(const QString& name);
    // True when a listed folder has the same name, blanks at both ends aside (case counts).
    bool IsFolderExist(const QString& name) const;
    void OnBtnClickOK();
    QString ErrorText() const;

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowError(const QString& text);

    std::wstring* m_pNameBuffer = nullptr;
    std::vector<tagCatalogInfo> m_vecFolders;
    bool m_bTraceStarted = false;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pErrorTip = nullptr;
    IDUIStatic* m_pNameEdit = nullptr;
};
