// The upgrade download's progress window (UpgradeDlgDUI.h).
#include "app/UpgradeDlgDUI.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/IniFile.h"
#include "platform/core/Folders.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/PictureEx.h"
#include "skin/UIMsgEvent.h"
#include "upgrade/ProgressText.h"
#include "upgrade/UpgradeFiles.h"

#include <QTimer>


using misc::LOG_INFO;

namespace {

// Both the window title and the name the progress endpoint is opened under, so changing the
// wording also changes where the upgrader's reports must go.
constexpr char kTitle[] = "正在下载";
constexpr int kSpeedIntervalMs = 1000;

} // namespace

CUpgradeDlgDUI::CUpgradeDlgDUI(QWidget* parent) : QDialog(parent), m_pTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("CUpgradeDlgDUI"));
    // Each start covers one speed interval; WinProcUpdateLoad starts it again with the next report
    // it measures.
    m_pTimer->setSingleShot(true);
    m_pTimer->setInterval(kSpeedIntervalMs);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

// The endpoint's handler holds this window's pointer, so it is closed before the members it uses
// are destroyed.
CUpgradeDlgDUI::~CUpgradeDlgDUI()
{
    m_endpoint.Close();
}

// Builds the form in its waiting state, with the animation shown and the progress part hidden; the
// first usable report switches over. A failed endpoint is only logged: the window still opens but
// receives no progress.
bool CUpgradeDlgDUI::Create()
{
    XLOG_FUNC_TRACE("CUpgradeDlgDUI::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "CUpgradeDlgDUI::theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("UpgradeDUI"), this);
    if (!form) {
        TANSY_LOG(LOG_INFO, "CUpgradeDlgDUI::m_pDirectUI is NULL!");
        return false;
    }
    m_pLoadingStatic = DUIFindControl(form, QStringLiteral("LoadingStatic"));
    m_pLoadingAnimate = DUIFindControl(form, QStringLiteral("LoadingAnimate"));
    m_pUpgradeForm = DUIFindControl(form, QStringLiteral("UPgradeForm"));
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pCancelDownload = DUIFindControl(form, QStringLiteral("CancelDownload"));
    m_pFileNameStatic = DUIFindControl(form, QStringLiteral("FileNameStatic"));
    m_pVersionStatic = DUIFindControl(form, QStringLiteral("VersionStatic"));
    m_pSpeedStatic = DUIFindControl(form, QStringLiteral("SpeedStatic"));
    m_pAlreadyloadStatic = DUIFindControl(form, QStringLiteral("AlreadyloadStatic"));
    m_pDownloadProgress = DUIFindControl(form, QStringLiteral("DownloadProgress"));
    for (IDUIStatic* text : {m_pFileNameStatic, m_pVersionStatic, m_pSpeedStatic, m_pAlreadyloadStatic})
        DUISetText(text, QString());
    DUISetVisible(m_pUpgradeForm, false);
    DUISetVisible(m_pLoadingAnimate, true);
    DUISetVisible(m_pLoadingStatic, true);
    CPictureEx::PlayLoading(m_pLoadingAnimate);
    setWindowTitle(QString::fromUtf8(kTitle));
    // Stands at "1" from the opening on; only reject() sets it back to "0".
    WriteDownloadMark("1");
    // The upgrader looks for the window by its title: the endpoint lives in the user's own runtime folder.
    if (m_endpoint.Open(plat::kTopLevelWindowClass, kTitle,
                        [this](const plat::CopyData& data) { return WinProcUpdateLoad(data); }) != 0)
        TANSY_LOG(LOG_INFO, "CUpgradeDlgDUI: the progress endpoint could not be opened");
    return true;
}

// The mark lives in an ini file in the upgrade's temporary folder, so it outlasts this window.
void CUpgradeDlgDUI::WriteDownloadMark(const char* value)
{
    CIniFile ini;
    ini.SetFileName(plat::Folders::Join(UpgradeTempFolder(), DOWNLOAD_STATE_FILE));
    ini.WriteString(DOWNLOAD_SECTION, DOWN_COMPLETE_NOFORCE, value);
}

void CUpgradeDlgDUI::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (msg && msg->Msg() == WM_DUI_LBUTTONUP && msg->Control() &&
        (msg->Control() == m_pCloseBtn || msg->Control() == m_pCancelDownload))
        reject();
}

// The way out for the user: both buttons lead here, and so do Escape and closing the window, since
// QDialog turns those into reject(). It withdraws the download mark before closing.
void CUpgradeDlgDUI::reject()
{
    WriteDownloadMark("0");
    CloseWindow();
}

// Closes without touching the mark, which is how a finished download leaves it at "1". The base
// class is called by name because the virtual reject() would write "0". The dialog's result is
// Rejected in either case.
void CUpgradeDlgDUI::CloseWindow()
{
    m_endpoint.Close();
    m_pTimer->stop();
    QDialog::reject();
}

// Handles one report from the upgrader and returns the answer for it: 0 when it was shown, 1 when
// it was ignored.
int CUpgradeDlgDUI::WinProcUpdateLoad(const plat::CopyData& data)
{
    // The text ends at its NUL inside the bytes sent; one without, or one of fewer than four fields
    // (name, version, done and total), says nothing the window could show.
    tagProgressReport report;
    if (!m_pUpgradeForm || !ParseProgressReport(data.bytes, report)) {
        TANSY_LOG(LOG_INFO, "CUpgradeDlgDUI: a report of %zu bytes ignored", data.bytes.size());
        return 1;
    }
    // True for the first usable report only, as the animation is hidden from then on. isHidden
    // also works while the window itself is not shown yet.
    if (m_pLoadingAnimate && !m_pLoadingAnimate->isHidden()) {
        DUISetVisible(m_pLoadingStatic, false);
        DUISetVisible(m_pLoadingAnimate, false);
        DUISetVisible(m_pUpgradeForm, true);
    }
    const int64_t done = report.done;
    // Must come before SetPercent: it stores m_nTotal, which the fraction is computed from, and
    // writes a starting text that SetPercent then replaces.
    SetFileInfo(QString::fromStdString(report.fileName), QString::fromStdString(report.version), report.total);
    // Measures the speed at most once per interval, as the bytes gained since the last
    // measurement. If that was at 1,000,000 bytes, reports within the next second leave the speed
    // alone, and the first one after it, at 1,500,000, shows 500,000.
    if (!m_bSpeedInterval) {
        m_bSpeedInterval = true;
        m_pTimer->start();
        const int64_t speed = done - m_nLastDone;
        m_nLastDone = done;
        SetSpeed(static_cast<double>(speed));
    }
    // A total of zero counts as no progress, which avoids dividing by it.
    SetPercent(m_nTotal > 0 ? static_cast<double>(done) / static_cast<double>(m_nTotal) : 0.0);
    return 0;
}

// Only allows the next measurement. The speed text changes when a report arrives, so without
// reports the last one stays.
void CUpgradeDlgDUI::OnTimer()
{
    m_pTimer->stop();
    m_bSpeedInterval = false;
}

void CUpgradeDlgDUI::SetFileInfo(const QString& fileName, const QString& version, int64_t total)
{
    m_nTotal = total;
    m_strVersion = version;
    m_strFileName = fileName;
    DUISetText(m_pFileNameStatic, fileName);
    DUISetText(m_pVersionStatic, version);
    const double bytes = static_cast<double>(total);
    // The total decides the unit for both halves: 1000 bytes give "0.0KB/0.98KB" and 2097152 give
    // "0.0MB/2.00MB".
    DUISetText(m_pAlreadyloadStatic, total < 1036 ? QString::asprintf("0.0KB/%.2fKB", bytes / 1024)
                                                  : QString::asprintf("0.0MB/%.2fMB", bytes / 1048576));
}

void CUpgradeDlgDUI::SetSpeed(double bytes)
{
    DUISetText(m_pSpeedStatic, QString::fromStdString(SpeedText(bytes)));
}

void CUpgradeDlgDUI::SetPercent(double fraction)
{
    const double total = static_cast<double>(m_nTotal);
    // Multiplying the fraction by the total gives back the bytes done.
    DUISetText(m_pAlreadyloadStatic, QString::fromStdString(DoneOfTotalText(total * fraction, total)));
    // The percentage is cut, not rounded: 999 of 1000 bytes give 99 and keep the window open, and
    // only the full amount gives 100. The bar never shows less than 4, so 2 percent appears as 4.
    const int position = static_cast<int>(fraction * 100);
    DUISetValue(m_pDownloadProgress, position < 4 ? 4 : position);
    // Closed once the report is answered: the endpoint still owes the sender its answer.
    if (position == 100)
        QMetaObject::invokeMethod(this, [this] { CloseWindow(); }, Qt::QueuedConnection);
}
