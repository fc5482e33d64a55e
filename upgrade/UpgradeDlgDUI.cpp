// The upgrader's progress window (UpgradeDlgDUI.h).
#include "upgrade/UpgradeDlgDUI.h"
#include "upgrade/ProgressText.h"

#include "skin/DUIHelper.h"
#include "skin/PictureEx.h"
#include "skin/SkinObjRes.h"
#include "skin/UIMsgEvent.h"

#include "platform/misc/TextLog.h"

#include <QTimer>

using misc::LOG_INFO;

namespace {

// Shows a running download in a modal window and ends it when the download finishes or the user
// cancels. Events posted to the window arrive in customEvent, which turns them into a display
// update or a result for exec. A loading animation stands until the first progress record, which
// brings up the file's name, speed and bar. Name, bytes and bar follow each record, while a
// one-shot timer limits how often the speed is sampled.
constexpr char kTitle[] = "正在下载";

} // namespace

CUpgradeMsgEvent::CUpgradeMsgEvent(unsigned msg, tagUpgradeProgress record)
    : QEvent(EventType()), m_msg(msg), m_record(std::move(record))
{
}

QEvent::Type CUpgradeMsgEvent::EventType()
{
    // Registered once, on first use, so that senders and customEvent compare the same number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CUpgradeDlgDUI::CUpgradeDlgDUI(ISkinObjResBase* skin, QPointer<QWidget>* current)
    : m_pSkin(skin), m_pCurrent(current), m_pTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("CUpgradeDlgDUI"));
    // The timer measures nothing itself; after 1000 ms it lets the next record take a new speed
    // sample.
    m_pTimer->setSingleShot(true);
    m_pTimer->setInterval(1000);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CUpgradeDlgDUI::~CUpgradeDlgDUI()
{
    // Cleared only while it names this window, so an entry for another window stays.
    if (m_pCurrent && *m_pCurrent == this)
        *m_pCurrent = nullptr;
}

bool CUpgradeDlgDUI::Create()
{
    if (!m_pSkin) {
        TANSY_LOG(LOG_INFO, "CUpgradeDlgDUI::theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(m_pSkin, QStringLiteral("UpgradeDUI"), this);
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
    // Published only after the controls are looked up, so an event sent through this pointer finds
    // them set.
    if (m_pCurrent)
        *m_pCurrent = this;
    setWindowTitle(QString::fromUtf8(kTitle));
    return true;
}

// When Create fails no event loop starts and the caller's pointer stays as it was. kResultFailed
// is kept apart from a cancel, so the caller does not stop the download for it.
int CUpgradeDlgDUI::DoModal()
{
    if (!Create())
        return kResultFailed;
    return exec();
}

void CUpgradeDlgDUI::customEvent(QEvent* event)
{
    if (event->type() == CUpgradeMsgEvent::EventType()) {
        const auto* msg = static_cast<const CUpgradeMsgEvent*>(event);
        if (msg->Msg() == WM_UPGRADE_PROGRESS)
            OnUpgradeProgress(msg->Record());
        else if (msg->Msg() == WM_UPGRADE_DONE)
            done(kResultOk);
        return;
    }
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    // The control is tested for null first, because a button that was not found could be null as
    // well and would then match.
    if (msg && msg->Msg() == WM_DUI_LBUTTONUP && msg->Control() &&
        (msg->Control() == m_pCloseBtn || msg->Control() == m_pCancelDownload))
        reject();
}

// QDialog also sends Escape and the closing of the window here, so they end exec with the same
// result as the two buttons.
void CUpgradeDlgDUI::reject()
{
    done(kResultCancel);
}

void CUpgradeDlgDUI::OnUpgradeProgress(const tagUpgradeProgress& record)
{
    // Still loading: the animation is not hidden (asked of the control itself, so that a record that
    // comes before the window shows switches it too).
    if (m_pLoadingAnimate && !m_pLoadingAnimate->isHidden()) {
        DUISetVisible(m_pLoadingAnimate, false);
        DUISetVisible(m_pLoadingStatic, false);
        DUISetVisible(m_pUpgradeForm, true);
    }
    SetFileInfo(record.total, QString::fromUtf8(record.fileName), QString::fromUtf8(record.version));
    // Samples lie at least about a second apart, so the difference in bytes serves as bytes per
    // second: 1000000 and then 3097152 differ by 2097152 and show "2.00MB/S". Records in between
    // leave the speed alone.
    if (!m_bTimerRunning) {
        m_pTimer->start();
        m_bTimerRunning = true;
        // The first record only sets the base: what a resumed download held already is no speed.
        const int speed = m_bHaveSample ? record.done - m_nLastDone : 0;
        m_nLastDone = record.done;
        m_bHaveSample = true;
        // The count falls when a payload starts again from its first byte; the speed then reads 0
        // instead of a negative number.
        SetSpeed(static_cast<float>(speed < 0 ? 0 : speed));
    }
    // A total of 0 gives an empty share instead of a division by zero.
    const float fraction =
        record.total > 0 ? static_cast<float>(static_cast<unsigned>(record.done)) / static_cast<float>(record.total)
                         : 0.0f;
    SetPercent(fraction);
}

void CUpgradeDlgDUI::OnTimer()
{
    m_pTimer->stop();
    m_bTimerRunning = false;
}

void CUpgradeDlgDUI::SetFileInfo(int total, const QString& fileName, const QString& version)
{
    // SetPercent works from this total, so this method has to run first for the same record.
    m_nTotal = total;
    m_strFileName = fileName;
    m_strVersion = version;
    DUISetText(m_pFileNameStatic, fileName);
    DUISetText(m_pVersionStatic, version);
}

void CUpgradeDlgDUI::SetSpeed(float bytes)
{
    DUISetText(m_pSpeedStatic, QString::fromStdString(SpeedText(bytes)));
}

void CUpgradeDlgDUI::SetPercent(float fraction)
{
    const double total = m_nTotal;
    // The bytes done are worked back from the fraction, so they may differ from the record by
    // float rounding.
    const double done = total * fraction;
    DUISetText(m_pAlreadyloadStatic, QString::fromStdString(DoneOfTotalText(done, total)));
    const int position = static_cast<int>(fraction * 100);
    // The bar does not go below 4: a fraction of 0.02 gives 2 and is drawn as 4, while 0.5 gives
    // 50.
    DUISetValue(m_pDownloadProgress, position < 4 ? 4 : position);
}
