// The update check's result (SoftVersionDlg.h).
#include "app/SoftVersionDlg.h"

#include "app/Tansy.h"
#include "app/Upgrader.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

using misc::LOG_INFO;

namespace {

// Fills one skin form in two ways, chosen by whether an offered version has been set. SetVersion
// only stores the two strings; Create builds the form, looks up its controls and runs
// OnInitDialog, which reads the strings once, so a later SetVersion changes no visible text.
// Button releases come back through customEvent, where OK looks at the offered version again to
// decide whether the upgrader is started.
constexpr char kTitle[] = "检查更新";
constexpr char kNoUpdate[] = "当前已是最新版本。";
constexpr char kUpdate[] = "发现新版本,是否更新?";
constexpr char kCurrent[] = "当前版本:";
constexpr char kLatest[] = "最新版本:";
// With an offer the lines move up to make room for the offered version, and OK moves left of Cancel.
constexpr int kLinesUp = 12;
constexpr int kOkLeft = 94;

void MoveBy(IDUIStatic* control, int dx, int dy)
{
    // The control pointers start as null, and a null one is skipped, so its position is never
    // asked for.
    if (control)
        DUISetPosition(control, DUIGetPosition(control).translated(dx, dy));
}

} // namespace

CSoftVersionDlg::CSoftVersionDlg(IUpgrader& upgrader, QWidget* parent) : QDialog(parent), m_upgrader(upgrader)
{
    setObjectName(QStringLiteral("CSoftVersionDlg"));
}

void CSoftVersionDlg::SetVersion(const QString& current, const QString& offered)
{
    m_strCurVersion = current;
    m_strNewVersion = offered;
}

bool CSoftVersionDlg::Create()
{
    XLOG_FUNC_TRACE("CSoftVersionDlg::Create");
    // Tested before the form is made: on this return the control pointers are still null and no
    // text has been set.
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("SoftVersionDUI"), this);
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pOkBtn = DUIFindControl(form, QStringLiteral("OkBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pMinBtn = DUIFindControl(form, QStringLiteral("MinBtn"));
    m_pVersionTitleStatic = DUIFindControl(form, QStringLiteral("VersionTitleStatic"));
    m_pCurVersionStatic = DUIFindControl(form, QStringLiteral("CurVersionStatic"));
    m_pServiceVersionStatic = DUIFindControl(form, QStringLiteral("ServiceVersionStatic"));
    // Must follow the lookups above, since it writes to and moves the controls they found.
    OnInitDialog();
    return true;
}

void CSoftVersionDlg::OnInitDialog()
{
    setWindowTitle(QString::fromUtf8(kTitle));
    const bool offered = !m_strNewVersion.isEmpty();
    DUISetText(m_pVersionTitleStatic, QString::fromUtf8(offered ? kUpdate : kNoUpdate));
    DUISetText(m_pCurVersionStatic, QString::fromUtf8(kCurrent) + m_strCurVersion);
    DUISetVisible(m_pCancelBtn, offered);
    // Without an offer the controls keep the places the skin gave them, and the line for the
    // offered version is not touched.
    if (!offered)
        return;
    // The moves are relative to the present position: a label at y 60 goes to 48, and a second run
    // on the same form would take it to 36. So this layout is run once for each form built.
    MoveBy(m_pVersionTitleStatic, 0, -kLinesUp);
    MoveBy(m_pCurVersionStatic, 0, -kLinesUp);
    DUISetText(m_pServiceVersionStatic, QString::fromUtf8(kLatest) + m_strNewVersion);
    DUISetVisible(m_pServiceVersionStatic, true);
    MoveBy(m_pServiceVersionStatic, 0, -kLinesUp);
    MoveBy(m_pOkBtn, -kOkLeft, 0);
}

void CSoftVersionDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    // Only the release of the left button on a control counts as a click; events that are not skin
    // messages end here too.
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    QWidget* control = msg->Control();
    if (control == m_pCloseBtn || control == m_pCancelBtn) {
        reject();
    } else if (control == m_pMinBtn) {
        showMinimized();
    } else if (control == m_pOkBtn) {
        // A failed start is logged only: the user may ask again.
        if (!m_strNewVersion.isEmpty() && !m_upgrader.Start())
            TANSY_LOG(LOG_INFO, "CSoftVersionDlg: the upgrader could not be started");
        // Reached with and without an offer, and also after a failed start, so an accepted result
        // does not tell that the upgrader is running.
        accept();
    }
}
