// The file-versions window (VersionLookDlg.h).
#include "app/VersionLookDlg.h"

#include "app/LoginUserInfo.h"
#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "Public/inc/Untils/StringConvert.h"
#include "engine/FileVersionOpr.h"
#include "engine/tansyi.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIListView.h"
#include "skin/GuiCalls.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

using misc::LOG_INFO;

namespace {

// Lists the stored versions of one file and lets the user restore, delete or download one.
// GetFileVerInfo asks for the list; the static callbacks post the answers to the GUI thread, where
// g_pCurrentVersionDlg leads to the window. OnGetVersionRet fills m_versions and
// RefreshVersionListView shows it, with the same index for row and entry. A click on a radio box
// sets the choice that the buttons act on. Restore and delete come back through OnMgtVersionRet,
// which starts a rescan and, on success, asks for the list again; a download is handed to the
// engine as a task.
constexpr char kTitle[] = "历史版本查看";
constexpr char kCurrentLabel[] = "当前版本";
constexpr char kCaption[] = "Brindle提示";
constexpr char kFailedCaption[] = "失败";
constexpr char kNetDownText[] = "网络不可用，请稍后再试！";
constexpr char kSameNameText[] = "存在另一个同名文件，文件恢复失败！※您可以将该文件下载保存到其他文件夹。";
constexpr char kRevertFailedText[] = "恢复历史版本失败，请稍候重试！";
constexpr char kDeleteFailedText[] = "清除历史版本失败，请稍候重试！";
constexpr char kReplaceFailedText[] = "无法替换已有文件，历史版本下载失败！";
constexpr char kRestoreOpr[] = "1";
constexpr char kDeleteOpr[] = "2";
// The window's own operation codes; MgtFileVertion picks the text code that is sent and the
// matching callback from them.
constexpr int kRestore = 1;
constexpr int kDelete = 2;
// The rescan that brings a restored version into the sync folder.
constexpr int kRescanMode = 2;
constexpr int kRowHeight = 32;
constexpr char kRadioBox[] = "VersionLookRadioBox";
constexpr char kTextCell[] = "MediacyTextStatic";
// The skin states of "RecoverBtn" (the package's own meaning), kept as a property of the button.
constexpr char kSkinStateProperty[] = "skinState";

// The versions window the service threads' answers go to; GUI thread only.
QPointer<CVersionLookDlg> g_pCurrentVersionDlg;

CVersionLookDlg::tagEngineCalls& EngineCalls()
{
    // Made at first use and returned by reference, so what SetEngineCalls stores is seen by the
    // later calls. A member left empty means that the engine's own function is used.
    static CVersionLookDlg::tagEngineCalls calls;
    return calls;
}

std::u16string ToU16(const std::wstring& text)
{
    // wchar_t holds a whole code point on Linux; going through QString turns characters beyond the
    // basic plane into surrogate pairs.
    return QString::fromStdWString(text).toStdU16String();
}

void SetCellText(IDUITVItem* item, int column, const QString& text)
{
    // A column with a form shows its text in a control inside the cell. The list's own text for
    // the column is set as well, also when there is no cell widget.
    if (QWidget* cell = DUIItemGetCell(item, column))
        DUISetText(DUIFindControl(cell, QString::fromLatin1(kTextCell)), text);
    DUIItemSetCellText(item, column, text);
}

} // namespace

void CVersionLookDlg::SetEngineCalls(tagEngineCalls calls)
{
    EngineCalls() = std::move(calls);
}

CVersionLookDlg::CVersionLookDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CVersionLookDlg"));
}

CVersionLookDlg::~CVersionLookDlg() = default;

bool CVersionLookDlg::Create()
{
    XLOG_FUNC_TRACE("CVersionLookDlg::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "CVersionLookDlg::theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("VersionLookDUI"), this);
    if (!form) {
        TANSY_LOG(LOG_INFO, "CVersionLookDlg::m_pDirectUI is NULL!");
        return false;
    }
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pMinBtn = DUIFindControl(form, QStringLiteral("MinBtn"));
    m_pShutDownBtn = DUIFindControl(form, QStringLiteral("ShutDownBtn"));
    m_pRecoverBtn = DUIFindControl(form, QStringLiteral("RecoverBtn"));
    m_pLoadToLocalBtn = DUIFindControl(form, QStringLiteral("LoadToLocalBtn"));
    m_pDeleteVersionInfoBtn = DUIFindControl(form, QStringLiteral("DeleteVersionInfoBtn"));
    m_pListView = DUIFindControl(form, QStringLiteral("VersionLookListView"));
    m_pScrollBar = DUIFindControl(form, QStringLiteral("VersionLookScrollBar"));
    m_pHScrollBar = DUIFindControl(form, QStringLiteral("VersionLookHScrollBar"));
    DUIListAttachScrollBars(m_pListView, m_pScrollBar, m_pHScrollBar);

    // Set once the form exists, so a window that failed to build gets no answers. The QPointer
    // turns null when the window is destroyed, and answers that arrive afterwards are dropped.
    g_pCurrentVersionDlg = this;
    setWindowTitle(QString::fromUtf8(kTitle));
    DUIListInsertColumn(m_pListView, 0, QStringLiteral("选择"), 79);
    DUIListInsertColumn(m_pListView, 1, QStringLiteral("文件名"), 157);
    DUIListInsertColumn(m_pListView, 2, QStringLiteral("时间"), 160);
    DUIListInsertColumn(m_pListView, 3, QStringLiteral("版本"), 143);
    // Columns 0, 2 and 3 get a form; column 1 has none, which is why the file name is later set as
    // plain item text.
    DUIListSetColumnForm(m_pListView, 0, QStringLiteral("RadioForm"));
    DUIListSetColumnForm(m_pListView, 2, QStringLiteral("MediacyTextForm"));
    DUIListSetColumnForm(m_pListView, 3, QStringLiteral("MediacyTextForm"));
    DUIListSetColumnFormat(m_pListView, 0, 0, 0, 0, kRowHeight);
    return true;
}

int CVersionLookDlg::GetFileVerInfo(const std::wstring& filePath, const std::wstring& contentId)
{
    XLOG_FUNC_TRACE("CVersionLookDlg::GetFileVerInfo");
    // Remembered for FileCheck, which needs the folder and the current name, and for the new query
    // after a restore or delete.
    m_strFilePath = filePath;
    return CFileVersionOpr().GetFileVerInfo(ToU16(g_CurUser.strMobileNum), ToU16(contentId),
                                            &CVersionLookDlg::OnGetFileVerInfoCallBack);
}

void CVersionLookDlg::OnGetFileVerInfoCallBack(int result, std::vector<tagGetContentInfoRet>& versions, void*)
{
    // A failed listing changes nothing.
    if (result != 0)
        return;
    // The list is copied into the call because the caller's vector may be gone when the GUI thread
    // runs it. The window is looked up there and not here, as it can close in between.
    CGuiCalls::Post([versions] {
        if (g_pCurrentVersionDlg)
            g_pCurrentVersionDlg->OnGetVersionRet(versions);
    });
}

void CVersionLookDlg::OnMgtFileVerInfoCallBackRevert(int result, const tagMgtFileVersionRet&)
{
    // The message id tells OnMgtVersionRet which of the two operations ended and so which failure
    // text fits.
    CGuiCalls::Post([result] {
        if (g_pCurrentVersionDlg)
            g_pCurrentVersionDlg->OnMgtVersionRet(result, WM_REVERT_VERSION_RET);
    });
}

void CVersionLookDlg::OnMgtFileVerInfoCallBackDelete(int result, const tagMgtFileVersionRet&)
{
    CGuiCalls::Post([result] {
        if (g_pCurrentVersionDlg)
            g_pCurrentVersionDlg->OnMgtVersionRet(result, WM_DELETE_VERSION_RET);
    });
}

void CVersionLookDlg::OnGetVersionRet(const std::vector<tagGetContentInfoRet>& versions)
{
    XLOG_FUNC_TRACE("CVersionLookDlg::OnGetVersionRet");
    m_versions.Clear();
    // The old choice is an index into the list being replaced and would point at another version.
    m_chosen.clear();
    const size_t count = versions.size();
    for (size_t k = 0; k < count; ++k) {
        const tagContentInfo& info = versions[k].contentInfo;
        // The first entry is taken as the current version and the rest count down: three entries
        // become kCurrentLabel, "Version 2" and "Version 1".
        const std::wstring label =
            k == 0 ? Utf8ToWide(kCurrentLabel) : L"Version " + std::to_wstring(count - k);
        m_versions.Add(CFileVersionInfo(AnsiToWide(info.contentID), AnsiToWide(info.contentName),
                                        AnsiToWide(info.ownerMSISDN), AnsiToWide(info.updateTime),
                                        AnsiToWide(info.fileVersion), label, AnsiToWide(info.contentSize)));
    }
    RefreshVersionListView();
}

void CVersionLookDlg::RefreshVersionListView()
{
    // The list is rebuilt from scratch so that row i shows entry i of m_versions.
    DUIListDeleteAll(m_pListView);
    for (int i = 0; i < m_versions.GetCount(); ++i) {
        const CFileVersionInfo* row = m_versions.GetAt(i);
        DUIListInsertItem(m_pListView, i, QString(), i);
        IDUITVItem* item = DUIListGetItem(m_pListView, i);
        // The label doubles as the mark of the current version, so OnGetVersionRet and the test
        // below must use the same constant.
        const QString label = QString::fromStdWString(row->GetVersionLabel());
        // The current version can only be downloaded: its row has no radio box.
        if (label == QString::fromUtf8(kCurrentLabel))
            if (QWidget* cell = DUIItemGetCell(item, 0))
                DUISetVisible(DUIFindControl(cell, QString::fromLatin1(kRadioBox)), false);
        DUIItemSetCellText(item, 1, QString::fromStdWString(row->GetFileName()));
        // A version without an update time leaves its time cell blank.
        if (!row->GetUpdateTime().empty())
            SetCellText(item, 2, FormatTime(QString::fromStdWString(row->GetUpdateTime())));
        SetCellText(item, 3, label);
    }
    DUIListRefresh(m_pListView);
    // A refreshed list has no choice, so the button's skin state and m_bRowChosen go back
    // together.
    if (m_pRecoverBtn)
        m_pRecoverBtn->setProperty(kSkinStateProperty, 0);
    m_bRowChosen = false;
}

QString CVersionLookDlg::FormatTime(const QString& time)
{
    // Only the length is tested, not that the characters are digits. By position "abcdefghijklmn"
    // becomes "abcd-ef-gh ij:kl:mn"; a text of another length is shown unchanged.
    if (time.size() != 14)
        return time;
    return time.mid(0, 4) + '-' + time.mid(4, 2) + '-' + time.mid(6, 2) + ' ' + time.mid(8, 2) + ':' +
           time.mid(10, 2) + ':' + time.mid(12, 2);
}

void CVersionLookDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    // List notices carry the address of a tagDUILVNotify in WParam. They are dealt with completely
    // here and do not reach the button tests below.
    if (msg->Msg() == WM_DUI_LVNOTIFY && msg->WParam()) {
        const auto& notify = *reinterpret_cast<const tagDUILVNotify*>(msg->WParam());
        // A notice of an older list (its item gone with a refresh) is no choice.
        if (notify.list == m_pListView && DUIListGetItem(m_pListView, notify.index) == notify.item)
            OnListViewNotify(notify.code, notify.index, reinterpret_cast<QWidget*>(notify.value));
        return;
    }
    // From here on the control is not null, so a button that was not found in the form cannot
    // match by accident.
    if (msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    QWidget* control = msg->Control();
    if (control == m_pCloseBtn || control == m_pShutDownBtn) {
        reject();
    } else if (control == m_pMinBtn) {
        showMinimized();
    } else if (control == m_pRecoverBtn) {
        // Set before the click is handled, because that may open a message box; the next refresh
        // of the list puts the state back to 0.
        if (m_bRowChosen)
            m_pRecoverBtn->setProperty(kSkinStateProperty, 2);
        OnBnClickRevart();
    } else if (control == m_pDeleteVersionInfoBtn) {
        OnBnClickDelVersion();
    } else if (control == m_pLoadToLocalBtn) {
        OnBnClickDownload();
    }
}

void CVersionLookDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 and F12 are swallowed. Other keys keep the QDialog behaviour, such as Escape closing the
    // window.
    if (event->key() == Qt::Key_F1 || event->key() == Qt::Key_F12)
        return;
    QDialog::keyPressEvent(event);
}

void CVersionLookDlg::OnListViewNotify(int code, int index, QWidget* control)
{
    // A row is chosen by its radio box alone; clicks on other controls of the row change nothing.
    if (code != DUI_LVN_ITEMCTRLCLICK || !control || control->objectName() != QLatin1String(kRadioBox))
        return;
    // The list is replaced and not extended, so at most one row is chosen at a time.
    m_chosen = {index};
    m_bRowChosen = true;
    // One radio box per row form: the others are cleared by hand.
    for (int i = 0; i < DUIListGetCount(m_pListView); ++i)
        if (QWidget* cell = DUIItemGetCell(DUIListGetItem(m_pListView, i), 0))
            DUISetCheckState(DUIFindControl(cell, QString::fromLatin1(kRadioBox)), i == index ? 1 : 0);
}

bool CVersionLookDlg::TellNetworkDown()
{
    // True means that the user has been told already and the caller has to stop without another
    // message.
    if (!g_bNetDown)
        return false;
    ShowUIMessageBox(QString::fromUtf8(kNetDownText), QString::fromUtf8(kCaption), UIMB_ONEBUTTON, UIMB_ICONWARN);
    return true;
}

void CVersionLookDlg::OnBnClickRevart()
{
    XLOG_FUNC_TRACE("CVersionLookDlg::OnBnClickRevart");
    if (TellNetworkDown())
        return;
    // A click without a choice ends here quietly.
    if (!m_chosen.empty())
        MgtFileVertion(kRestore);
}

void CVersionLookDlg::OnBnClickDelVersion()
{
    XLOG_FUNC_TRACE("CVersionLookDlg::OnBnClickDelVersion");
    if (TellNetworkDown())
        return;
    if (!m_chosen.empty())
        MgtFileVertion(kDelete);
}

void CVersionLookDlg::MgtFileVertion(int type)
{
    XLOG_FUNC_TRACE("CVersionLookDlg::MgtFileVertion");
    const int index = ChosenRow();
    const CFileVersionInfo* row = m_versions.GetAt(index);
    // The choice is used up whatever follows, so a second click sends nothing until a row is
    // chosen again. The row has been looked up before this.
    m_chosen.clear();
    if (!row)
        return;
    tagContentInfo version;
    // The content id names the file and the version number picks one of its versions; the other
    // fields of the request keep their defaults.
    version.contentID = WideToAnsi(m_strContentId);
    version.fileVersion = WideToAnsi(row->GetFileVersion());
    const char* opr = nullptr;
    CFileVersionOpr::MgtFileVerCallback callback = nullptr;
    if (type == kRestore) {
        // A restore brings back the version's own file name, which may belong to another file by
        // now. FileCheck has shown the message itself when it returns false. Deleting needs no
        // such check.
        if (!FileCheck(row->GetFileName()))
            return;
        opr = kRestoreOpr;
        callback = &CVersionLookDlg::OnMgtFileVerInfoCallBackRevert;
    } else if (type == kDelete) {
        opr = kDeleteOpr;
        callback = &CVersionLookDlg::OnMgtFileVerInfoCallBackDelete;
    } else {
        return;
    }
    // The value returned here is just logged; how the operation ended arrives through the
    // callback.
    const int result = CFileVersionOpr().MgtFileVerInfo(ToU16(g_CurUser.strMobileNum),
                                                        QString::fromLatin1(opr).toStdU16String(), {version}, callback);
    TANSY_LOG(LOG_INFO, "CVersionLookDlg: version %s, operation %s: %d", version.fileVersion.c_str(), opr, result);
}

bool CVersionLookDlg::FileCheck(const std::wstring& versionName)
{
    // A version may carry a name the file no longer has. For "/sync/a.txt" and a version named
    // "b.txt" the path looked at is "/sync/b.txt"; a version with the current name needs no look.
    const size_t slash = m_strFilePath.find_last_of(L'/');
    const std::wstring current = slash == std::wstring::npos ? m_strFilePath : m_strFilePath.substr(slash + 1);
    // Without a folder there is nothing beside the file to look at.
    if (versionName == current || slash == std::wstring::npos)
        return true;
    const std::string beside = WideToUtf8(m_strFilePath.substr(0, slash + 1) + versionName);
    struct stat st;
    // lstat also finds a link whose target is gone, so such a name counts as taken. If the call
    // fails for whatever reason, the name counts as free.
    if (::lstat(beside.c_str(), &st) != 0)
        return true;
    ShowUIMessageBox(QString::fromUtf8(kSameNameText), QString::fromUtf8(kCaption), UIMB_ONEBUTTON, UIMB_ICONWARN,
                     QString::fromUtf8(kNoMoreTipsText), this);
    return false;
}

void CVersionLookDlg::OnMgtVersionRet(int result, unsigned message)
{
    XLOG_FUNC_TRACE("CVersionLookDlg::OnMgtVersionRet");
    // The engine looks again at both sides: a restored version reaches the sync folder.
    const tagEngineCalls& calls = EngineCalls();
    // Comes before the result is looked at, so a failed operation starts the rescan as well. A
    // function stored through SetEngineCalls takes the place of the engine's own.
    if (calls.startSync)
        calls.startSync(kRescanMode);
    else
        TANSYI_StartSync(kRescanMode);
    if (result != 0) {
        // The window takes no clicks while the message is up, then it is enabled again and brought
        // to the front. The list stays as it was.
        setEnabled(false);
        ShowUIMessageBox(QString::fromUtf8(message == WM_REVERT_VERSION_RET ? kRevertFailedText : kDeleteFailedText),
                         QString::fromUtf8(kFailedCaption), UIMB_ONEBUTTON, UIMB_ICONERROR, QString::fromUtf8(kNoMoreTipsText), this);
        setEnabled(true);
        raise();
        return;
    }
    m_chosen.clear();
    // The service's new answer replaces the rows, since a restore or a delete changes which
    // versions there are.
    GetFileVerInfo(m_strFilePath, m_strContentId);
}

void CVersionLookDlg::OnBnClickDownload()
{
    XLOG_FUNC_TRACE("CVersionLookDlg::OnBnClickDownload");
    if (TellNetworkDown())
        return;
    // Without a valid choice there is no row and nothing happens. Unlike restore and delete, a
    // download leaves m_chosen alone, so the same version can be saved again.
    const CFileVersionInfo* row = m_versions.GetAt(ChosenRow());
    if (!row)
        return;
    const QString name = QString::fromStdWString(row->GetFileName());
    // Just the part after the last dot counts: "a.tar.gz" gives "gz" and the filter "Files
    // (*.gz)". The same suffix is added when the user types a name without one.
    const QString suffix = QFileInfo(name).suffix();
    QStringList filters;
    if (!suffix.isEmpty())
        filters << QStringLiteral("Files (*.%1)").arg(suffix);
    filters << QStringLiteral("All Files (*)");
    QFileDialog chooser(nullptr);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setNameFilters(filters);
    chooser.setDefaultSuffix(suffix);
    chooser.selectFile(name);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    // The path in the file system's own encoding, as stat and the task need bytes and not a
    // QString.
    const QByteArray target = QFile::encodeName(chooser.selectedFiles().first());
    // What lies there stays until the whole version is in (the engine keeps it as a conflict backup):
    // only a place that can take no file is refused now.
    struct stat st;
    const std::string folder = QFile::encodeName(QFileInfo(chooser.selectedFiles().first()).absolutePath()).toStdString();
    // A target that does not exist yet passes the first test, because stat fails. stat follows
    // links, so a link to a regular file passes too, while a folder of that name is refused. The
    // second test asks for write permission in the folder, where the file has to be created.
    if ((::stat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode)) || ::access(folder.c_str(), W_OK) != 0) {
        ShowUIMessageBox(QString::fromUtf8(kReplaceFailedText), QString::fromUtf8(kFailedCaption), UIMB_ONEBUTTON,
                         UIMB_ICONERROR);
        return;
    }
    tagTaskTableRow task;
    // For this kind of task REL_DIR holds the full local path chosen above, file name included.
    task.REL_DIR = target.toStdString();
    task.FILE_ID = WideToAnsi(m_strContentId);
    // The listing gives the size as text, while the task row takes a number.
    task.TOTAL_SIZE = StringToInt64(WideToUtf8(row->GetFileSize()));
    task.FILE_VERSION = WideToAnsi(row->GetFileVersion());
    task.TYPE = DOWNLOAD_VERSION;
    task.STATE = TASK_WAITING;
    const tagEngineCalls& calls = EngineCalls();
    // This queues the download and does not wait for it; the value returned goes to the log.
    const int queued = calls.downloadFile ? calls.downloadFile(&task) : TANSYI_DownloadFile(&task);
    TANSY_LOG(LOG_INFO, "CVersionLookDlg: version %s to %s queued: %d", task.FILE_VERSION.c_str(),
              task.REL_DIR.c_str(), queued);
}
