// CVersionLookDlg: "历史版本查看", the versions the cloud keeps of one file (newest first: "当前版本",
// then "Version n-1" down to "Version 1"). A chosen older version can be restored in place (it becomes
// the file's next version) or deleted; any chosen version can be downloaded to a file the user picks,
// as an engine task (type 20). Versions come from the engine's CFileVersionOpr, whose answers arrive
// on service threads and reach the window named current through CGuiCalls; a window that is gone gets
// nothing. Built from the skin form "VersionLookDUI"; modeless, GUI thread only.
#pragma once

#include "app/FileVersionInfo.h"

#include <QDialog>

#include <functional>
#include <set>
#include <string>
#include <vector>

struct tagGetContentInfoRet;
struct tagMgtFileVersionRet;
struct tagTaskTableRow;
using IDUIStatic = QWidget;

enum : unsigned
{
    WM_GET_VERSION_RET = 1040,
    WM_REVERT_VERSION_RET = 1041,
    WM_DELETE_VERSION_RET = 1042,
};

class CVersionLookDlg : public QDialog
{
public:
    // The engine calls the window makes: the rescan after a restore or delete, and queuing a version's
    // download. TANSYI_StartSync and TANSYI_DownloadFile unless set (tests record them).
    struct tagEngineCalls
    {
        std::function<int(int mode)> startSync;
        std::function<int(tagTaskTableRow* row)> downloadFile;
    };
    static void SetEngineCalls(tagEngineCalls calls);

    explicit CVersionLookDlg(QWidget* parent = nullptr);
    ~CVersionLookDlg() override;

    // Builds the form, the list's columns, and names this window the current versions window; false
    // (logged) without the skin or the form.
    bool Create();
    void SetContentId(const std::wstring& contentId) { m_strContentId = contentId; }
    // Keeps the local path (for the refreshes and the same-name check) and asks for the versions; the
    // engine's result.
    int GetFileVerInfo(const std::wstring& filePath, const std::wstring& contentId);

    static void OnGetFileVerInfoCallBack(int result, std::vector<tagGetContentInfoRet>& versions, void* user);
    static void OnMgtFileVerInfoCallBackRevert(int result, const tagMgtFileVersionRet& ret);
    static void OnMgtFileVerInfoCallBackDelete(int result, const tagMgtFileVersionRet& ret);

    void OnGetVersionRet(const std::vector<tagGetContentInfoRet>& versions);
    void RefreshVersionListView();
    // 14 digits as "yyyy-mm-dd hh:mm:ss"; any other text unchanged.
    static QString FormatTime(const QString& time);
    void OnBnClickRevart();
    void OnBnClickDelVersion();
    void OnBnClickDownload();
    // 1 restore, 2 delete the chosen version.
    void MgtFileVertion(int type);
    void OnMgtVersionRet(int result, unsigned message);
    // False (after a box) when the version's name differs from the file's and a file of that name lies
    // beside it.
    bool FileCheck(const std::wstring& versionName);

    CFileVersionInfo& Versions() { return m_versions; }
    // The row chosen with its radio box, -1 for none.
    int ChosenRow() const { return m_chosen.empty() ? -1 : *m_chosen.begin(); }

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnListViewNotify(int code, int index, QWidget* control);
    bool TellNetworkDown();

    CFileVersionInfo m_versions;
    std::set<int> m_chosen;
    bool m_bRowChosen = false;
    std::wstring m_strFilePath;
    std::wstring m_strContentId;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pShutDownBtn = nullptr;
    IDUIStatic* m_pRecoverBtn = nullptr;
    IDUIStatic* m_pLoadToLocalBtn = nullptr;
    IDUIStatic* m_pDeleteVersionInfoBtn = nullptr;
    IDUIStatic* m_pListView = nullptr;
    IDUIStatic* m_pScrollBar = nullptr;
    IDUIStatic* m_pHScrollBar = nullptr;
};
