// CResetDirDlg: the modal dialog "设置同步文件夹" shown at start-up for a bound folder that is no
// longer there. It names the lost folder and takes a new place for the same cloud folder: the old path
// (the folder is made again), a typed or a browsed one. OK ends it only when the folder exists or could
// be made, lies neither inside another sync folder nor around one, and is not another account's sync
// folder; the accepted path is SyncPath().
// Built from the skin form "ReSetDirDUI". GUI thread only.
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>

#include <string>

class CResetDirDlg : public QDialog
{
    Q_OBJECT

public:
    // The message kinds of the message line.
    enum : int
    {
        kCreateFailedTip = 0,
        kCreateAgainTip = 1,
        kLostFolderTip = 2,
        kTooLongTip = 3,
        kInvalidPathTip = 4,
        kRootFolderTip = 5,
        kFreeTextTip = 6,
    };

    explicit CResetDirDlg(QWidget* parent);

    void SetLostSyncPath(const std::string& path);
    void SetTipsKind(int kind) { m_nTipsKind = kind; }
    void SetTipText(const QString& text) { m_strTipText = text; }
    // Builds the form and runs the dialog: QDialog::Accepted with SyncPath() set, else Rejected (also
    // without a skin).
    int DoModal();
    const std::string& SyncPath() const { return m_strPath; }

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OnCreate();
    void OnInitDialog();
    void OnConfirm();
    void OnBrowse();
    void ShowTips();
    // Makes sure the folder exists (with its parents); false with the message kind set.
    bool SetSyncDir(const std::string& path);
    // Makes sure no other account that signed in on this computer has the folder as its sync folder;
    // false with the message (kind 6) set, or without the UI database.
    bool CheckSyncDir(const std::string& path);
    // True when the path is, lies inside or holds a registered sync folder other than the lost one.
    bool IsNestedInSyncFolder(const std::string& path) const;

    std::string m_strLostPath;
    std::string m_strPath;
    int m_nTipsKind = -1;
    QString m_strTipText;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pBrowserBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pDirEdit = nullptr;
    IDUIStatic* m_pTipsStatic = nullptr;
};
