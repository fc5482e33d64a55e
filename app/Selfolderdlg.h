// CSelfolderdlg: the small window in which the user picks a folder of his cloud disk, for the one-click
// upload of one file or of several files and folders from the file manager's menu, or as the target of
// a received share he saves (the virtual drive asks for it). It lists the account's whole folder tree
// once, shows the phone client's three folders first, preselects the folder chosen last time
// ("STR_DEFAULT_FOLDER" of the UI database), lets the user make sub-folders in place (10 levels at
// most), remembers the choice and starts the upload (or hands the folder to the virtual drive).
//
// A plain dialog (CUIWndBase) over the skin form "SelfolderDUI", its tree a CUITreeCtrlEx. The listing
// completes on an SDK thread, which only copies the tree and posts it to the GUI thread; everything
// else, failure boxes included, runs on the GUI thread. Closing hides the window: the shell keeps the
// object and reads the choice after it closed.
#pragma once

#include "skin/UIWndBase.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CUITreeCtrlEx;
class QTreeWidgetItem;
struct tagGetWholeCatalogRet;

class CSelfolderdlg : public QDialog, public CUIWndBase
{
    Q_OBJECT

public:
    // Sent by the tree's listing to its window: hide the loading picture and text, then fill the tree.
    static constexpr unsigned WM_SELFOLDER_FILL_TREE = 1376;
    static constexpr unsigned WM_SELFOLDER_STOP_LOADING = 1377;
    // Levels of the tree a new folder may go down to, the top level counting as 1 below the root.
    static constexpr int kMaxDepth = 10;
    static constexpr int kWidth = 539;
    static constexpr int kHeight = 419;

    // The upload form ("选择云端保存位置").
    explicit CSelfolderdlg(QWidget* parent = nullptr);
    // The share-save form, with its caption and prompt.
    CSelfolderdlg(const QString& title, const QString& prompt, QWidget* parent = nullptr);
    ~CSelfolderdlg() override;

    // Builds the window and starts the listing; false without a skin or form. Made hidden.
    bool Create();

    void SetUploadFile(const std::string& path);
    void SetUploadFiles(const std::vector<std::string>& paths);
    // On: OK hands the chosen folder to the virtual drive (the shell sets it for saving a share).
    void SetShareSave(bool on) { m_bShareSave = on; }

    // The chosen folder's catalog id, and its path of names from the top, each followed by "\"; empty
    // until OK. The result is -1 until OK, 0 after.
    std::string GetSelCatalogId() const { return m_strSelCatalogId; }
    std::string GetSelPath() const { return m_strSelPath; }
    int GetResult() const { return m_nResult; }
    const std::vector<std::string>& UploadFiles() const { return m_vecUploadFiles; }
    CUITreeCtrlEx* Tree() const { return m_pTree; }

    // Starts the whole-tree listing.
    void Getallfolder();
    // The listing's completion, on the SDK's thread: the record lives only during the call.
    static void GetWholeCatalogCallback(int result, const tagGetWholeCatalogRet& ret);
    void FillFolderTree(tagGetWholeCatalogRet root);
    void AddFolderNodes(std::vector<tagGetWholeCatalogRet> nodes, QTreeWidgetItem* parent);
    // The tree's folder maker: true when the server made the folder (newId and name are its).
    bool CreateFolder(std::string parentId, std::string* name, std::string* newId);
    // Levels from the selected node up to its top node, both counted, at most kMaxDepth; 1 without one.
    int GetSelectedDepth() const;
    void OnBnClickedNewFolder();
    void OnBnClickedBtnok();
    int OnFolderExists();

    // Puts the root's folders in the order the tree shows them: the user's video, picture and document
    // folders (user id + "...044", "...043", "...046") first, each when it is there, then the others in
    // the server's order.
    static void PutFixedFoldersFirst(std::vector<tagGetWholeCatalogRet>& folders, const std::string& userId);

public slots:
    // Esc and the caption's close: the paths are given up and the window hides.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    // Hands a listing's outcome to the chooser of that key on the GUI thread (a failure is told also
    // when the chooser has gone).
    static void Deliver(uintptr_t key, int result, std::shared_ptr<tagGetWholeCatalogRet> copy);
    void OnListed(int result, tagGetWholeCatalogRet* root);
    void StopLoading();
    QString FolderImage() const;

    QString m_strTitle;
    QString m_strPrompt;
    std::string m_strSelCatalogId;
    std::string m_strSelPath;
    int m_nResult = -1;
    std::string m_strUploadFile;
    std::vector<std::string> m_vecUploadFiles;
    bool m_bMulti = false;
    bool m_bShareSave = false;
    std::string m_strDefaultFolderId;
    // This window's key in the listing's table of live choosers.
    uintptr_t m_key = 0;
    CUITreeCtrlEx* m_pTree = nullptr;
    QWidget* m_pNewFolderBtn = nullptr;
    QWidget* m_pOKBtn = nullptr;
    QWidget* m_pCancelBtn = nullptr;
    QWidget* m_pLoadingPic = nullptr;
    QWidget* m_pLoadingText = nullptr;
    QWidget* m_pPrompt = nullptr;
};
