// CSynFolderSetDlg: the modal dialog "设置同步文件夹" that asks for the local folder a cloud folder (or,
// with an empty name, a set of cloud folders under one parent) is bound to. It proposes the remembered
// parent folder (or a default one) joined with the name, lets the user type or browse, checks the path
// (syncrules::CheckLocalPath) and hands it back; it remembers the parent of every accepted path as
// the next proposal ("STR_DEFAULT_SYNC_FOLDER" of the UI database).
// Built from the skin form "SetSyncFolderDUI". GUI thread only.
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>

#include <string>

class CSynFolderSetDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr char kInvalidText[] = "路径无效，请重新输入!";

    explicit CSynFolderSetDlg(QWidget* parent);

    // Runs the dialog modally. path in: the folder name (may be empty); out, on QDialog::Accepted: the
    // accepted local path (else unchanged). QDialog::Rejected also without a skin.
    int CreateDoModalDlg(std::string* path);

    // The default parent folder when none is remembered: the folder above the local folder of a bound
    // phone folder, else the roomiest drive's "Brindle同步文件夹".
    static std::string GetDefaultDrive();
    // The parent folder proposed now: the remembered one, else GetDefaultDrive().
    static std::string ProposedParent();
    // Checks the typed path (trimmed of spaces in place): true when it is accepted; else the hint shows.
    bool CheckFileName(std::string& path);

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool OnCreate();
    void OnInitDialog();
    void OnOK();
    void OnBrowse();

    std::string* m_pPath = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pBrowseBtn = nullptr;
    IDUIStatic* m_pPathEdit = nullptr;
    IDUIStatic* m_pStaticPathInvalid = nullptr;
};
