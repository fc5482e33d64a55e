// The settings window's calendar page (SetDlg.h): the on/off choice, the calendar opened from the
// drive, the past runs, and what the calendar driver asks of the window (ICalSyncHost).
#include "app/SetDlg.h"

#include "app/Tansy.h"
#include "app/TrayTipDlg.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/CalDB.h"
#include "Public/inc/Database/CalSynRecRow.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Database/UserDB.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "engine/tansyi.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"
#include "skin/DUIHelper.h"
#include "skin/DUIListView.h"
#include "skin/DlgMessageBoxCal.h"
#include "skin/UIMessageBox.h"

#include <QAbstractButton>
#include <QTimer>

#include <cstdlib>
#include <vector>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Carries the user's choices on the calendar page to the sync driver m_calSync and gives the
// driver what it asks of the window. A click on the choice, or a calendar opened from the drive,
// goes through a question or a start-up check before a run begins. The driver calls back for its
// timer, its stored settings, the tips, the radio boxes and the list of runs. Settings live in the
// calendar database, the account that owns the sync in a machine-wide registry value, and the run
// records are read through theApp.
constexpr char kCaption[] = "Brindle提示";
constexpr char kTipCaption[] = "提示";
constexpr char kCalChoiceRecord[] = "30300305";
constexpr char kOutlookSyncUser[] = "OutlookSyncUser";

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

struct tagCalColumn
{
    const char* header;
    int width;
};
// The order is a contract with RefreshCalRec, which fills its cells as time, count, result; the
// loops there and in InitCalendarList both count to 3.
constexpr tagCalColumn kCalColumns[] = {{"同步时间", 145}, {"同步数量", 110}, {"同步状态", 146}};

} // namespace

void CSetDlg::InitCalendarList()
{
    for (int i = 0; i < 3; ++i) {
        DUIListInsertColumn(m_pSyncInfoListView, i, Text(kCalColumns[i].header), kCalColumns[i].width);
        DUIListSetColumnForm(m_pSyncInfoListView, i, QStringLiteral("LeftAlignFontForm"));
    }
    DUIListAttachScrollBars(m_pSyncInfoListView, m_pScrollBar64, nullptr);
}

// The click is recorded before anything is checked, so clicks that change nothing are recorded
// too.
void CSetDlg::OnCalChoiceClicked(bool on)
{
    RecordBehavior(kCalChoiceRecord, m_strCurUserNum);
    if (!on) {
        m_calSync.ChooseOff();
        return;
    }
    // Clicking "on" while the sync is already chosen ends here, so neither the Outlook notice nor
    // ChooseOn runs a second time.
    if (m_calSync.Chosen() || !TANSYI_GetCalDB())
        return;
    if (m_calSync.NeedEnableTip()) {
        MsgBoxCal::DoMessageBoxCal(
            Text("开启日历同步，如果您的Outlook默认日历是Outlook.com帐号日历，该日历数据将同步至Brindle！"),
            Text(kTipCaption), 33);
        CTansyApp::BringWindowToFront(this);
    }
    const int code = m_calSync.ChooseOn();
    if (code != 0) {
        ShowInitFailure(code, this);
        CTansyApp::BringWindowToFront(this);
        // The choice stays off: the boxes say so.
        ShowChoice(false);
    }
}

// Turns a start-up code into one of three texts: -10 speaks of the network, -8 and -6 of the
// Outlook version, and any other code, say -3, gets the general advice to restart. OnRunCalByVD
// passes a null parent, the choice click passes the window.
void CSetDlg::ShowInitFailure(int code, QWidget* parent)
{
    const char* text = code == -10 ? "网络断开，请检查您的网络！"
                       : code == -8 || code == -6
                           ? "需要安装Microsoft Outlook 2003版本以上，才能使用该功能"
                           : "初始化Outlook失败，日历同步无法运行，可以尝试重启Brindle后再试";
    ShowUIMessageBox(Text(text), Text(kTipCaption), UIMB_ONEBUTTON, UIMB_ICONERROR, QString(), parent);
}

// The calendar opened from the drive. The program that shows the calendar is the desktop's; this
// window only makes sure the sync runs (or asks to switch it on) and starts a run for it.
void CSetDlg::OnRunCalByVD(uintptr_t wParam, std::wstring* path)
{
    XLOG_FUNC_TRACE("CSetDlg::RunCalSyncByVD");
    (void)wParam;
    // The path is only tested here: null or empty is logged and ends the call before the driver is
    // touched.
    if (!path || path->empty()) {
        TANSY_LOG(LOG_ERROR, "RunCalSyncByVD param error!");
        return;
    }
    // With the sync already on, no question is asked. Ready decides only whether the choice and
    // the timer are set again; the run is requested either way.
    if (m_calSync.Chosen()) {
        if (m_calSync.Ready()) {
            m_calSync.SetCalSyncSelectRet(true);
            m_calSync.EnableCalSyncTimer(true);
        }
        m_calSync.StartCalendarSync(3);
        return;
    }
    // The box waits for its answer while messages still arrive, so a second request can come in;
    // it is dropped, not queued.
    if (m_bCalQuestionOpen)
        return;
    const char* question = ExistOtherCalSyncUser()
                               ? "Outlook日历已经与其他Brindle帐号同步，您是否希望合并不同Brindle帐号的日历行程？"
                               : "是否打开Brindle日历与Outlook的同步功能，让Brindle帮您保持电脑和手机上的行程一致？";
    m_bCalQuestionOpen = true;
    const int answer = ShowUIMessageBox(Text(question), Text(kCaption), 2, UIMB_ICONASK, QString(), this);
    m_bCalQuestionOpen = false;
    // Only answer 1 goes on; any other leaves the sync as it was.
    if (answer != 1)
        return;
    // The task is initialised before the choice is stored and the timer started, so a failure
    // returns with neither done here.
    const int code = m_calSync.InitTask();
    if (code != 0) {
        ShowInitFailure(code, nullptr);
        return;
    }
    m_calSync.SetCalSyncSelectRet(true);
    m_calSync.EnableCalSyncTimer(true);
    m_calSync.StartCalendarSync(3);
}

// True only when the registry value can be read, is not empty and differs from the current
// account. With "B" signed in, a stored "A" gives true, a stored "B" or no value gives false.
// UpdateCalSyncUser writes the value in the same UTF-8 form, which keeps the comparison valid.
bool CSetDlg::ExistOtherCalSyncUser()
{
    std::string owner;
    return CTansyApp::GetRegValue(TANSY_REG_KEY, kOutlookSyncUser, owner, plat::RegHive::LocalMachine) &&
           !owner.empty() && owner != WideToUtf8(m_strCurUserNum);
}

void CSetDlg::OnBtnClickClear()
{
    const int answer = ShowUIMessageBox(Text("是否清空日历同步记录？"), Text(kCaption), 2, UIMB_ICONASK, QString(), this);
    CTansyApp::BringWindowToFront(this);
    if (answer != 1)
        return;
    // Disabled at once because nothing is left to clear; RecordsChanged enables it again when a
    // record exists.
    DUIEnable(m_pClearBtn, false);
    DUIListDeleteAll(m_pSyncInfoListView);
    if (IDatabase* db = theApp.UIDatabase())
        db->ClearCalSyncRecords();
}

int CSetDlg::GetCalSyncRecCount()
{
    std::vector<tagCalSynRecRow> records;
    theApp.GetCalSyncRecInfo(records);
    return static_cast<int>(records.size());
}

// The newest run first.
void CSetDlg::RefreshCalRec()
{
    std::vector<tagCalSynRecRow> records;
    theApp.GetCalSyncRecInfo(records);
    DUIListDeleteAll(m_pSyncInfoListView);
    int row = 0;
    // Walks the records backwards while row counts up: of three records, the last lands in row 0
    // and the first in row 2.
    for (auto record = records.rbegin(); record != records.rend(); ++record, ++row) {
        DUIListInsertItem(m_pSyncInfoListView, row, QString(), 0);
        IDUITVItem* item = DUIListGetItem(m_pSyncInfoListView, row);
        const QString cells[] = {QString::fromStdString(record->SYNTIME), QString::number(record->SYNCOUNT),
                                 QString::fromStdString(record->SYNRESULT)};
        for (int column = 0; column < 3; ++column)
            DUISetText(DUIFindControl(DUIItemGetCell(item, column), QStringLiteral("Static1")), cells[column]);
    }
}

// --- ICalSyncHost

void CSetDlg::SetCalTimer(bool on)
{
    if (on)
        m_pCalTimer->start();
    else
        m_pCalTimer->stop();
}

bool CSetDlg::GetCalSetValue(const std::string& key, std::string& value)
{
    CCalDB* db = TANSYI_GetCalDB();
    if (!db)
        return false;
    // The row goes in with the key and comes back with strValue filled; on failure the caller's
    // value is left untouched.
    tagNameValueRow row{key, {}};
    if (!db->SelectConfigTable(row))
        return false;
    value = row.strValue;
    return true;
}

bool CSetDlg::SetCalSetValue(const std::string& key, const std::string& value)
{
    CCalDB* db = TANSYI_GetCalDB();
    if (!db)
        return false;
    const tagNameValueRow row{key, value};
    // The update runs only when the insert fails, so one call serves both a new key and one the
    // insert refuses.
    return db->InsertConfigTable(row) || db->UpdateConfigTable(row);
}

// Hands the old choice over once: the stored value is blanked after reading, so a later call finds
// it empty and returns an empty string.
std::string CSetDlg::TakeUserDbChoice()
{
    CUserDB* db = TANSYI_GetUserDB();
    tagNameValueRow row{SYNC_CALENDAR, {}};
    if (!db || !db->SelectConfigTable(row) || row.strValue.empty())
        return {};
    db->UpdateConfigTable(tagNameValueRow{SYNC_CALENDAR, {}});
    return row.strValue;
}

bool CSetDlg::TipsOn()
{
    IDatabase* db = theApp.UIDatabase();
    std::string tips;
    // Without a database tips count as on. With one, a missing entry, "0" or text that is no
    // number (atoi gives 0) means off, and "1" means on.
    return !db || (db->GetConfigValue(TIPS_END, tips) && std::atoi(tips.c_str()) != 0);
}

void CSetDlg::ShowCalTip(int type)
{
    // type is the index: 0 syncing, 1 failed, 2 done. The range check below must stay in step with
    // this array.
    const int kinds[] = {TRAYTIP_CAL_SYNCING, TRAYTIP_CAL_SYNC_FAILED, TRAYTIP_CAL_SYNC_DONE};
    if (type < 0 || type > 2)
        return;
    if (!m_pTipDlg) {
        m_pTipDlg = new CTrayTipDlg(nullptr);
        // A window that could not be created is dropped and the pointer cleared, so the next tip
        // tries again; a good one is kept and reused.
        if (!m_pTipDlg->Create()) {
            delete m_pTipDlg;
            m_pTipDlg = nullptr;
            return;
        }
    }
    m_pTipDlg->SetTrayTipInfo(kinds[type]);
    m_pTipDlg->PlaceAboveTray();
    m_pTipDlg->show();
    m_pTipDlg->raise();
}

void CSetDlg::UpdateCalSyncUser()
{
    plat::RegKey key;
    if (key.Open(plat::RegHive::LocalMachine, TANSY_REG_KEY) != plat::kErrorSuccess)
        return;
    key.SetString(kOutlookSyncUser, WideToUtf8(m_strCurUserNum));
}

void CSetDlg::RecordsChanged()
{
    // The list is rebuilt only while the window can be seen, but the clear button follows the
    // record count in either case.
    if (isVisible())
        RefreshCalRec();
    DUIEnable(m_pClearBtn, GetCalSyncRecCount() > 0);
}

void CSetDlg::ShowChoice(bool on)
{
    // The cast gives null for a missing control or one that is no button, and that box is then
    // skipped.
    if (auto* open = qobject_cast<QAbstractButton*>(m_pOpenSyncRadioBox))
        open->setChecked(on);
    if (auto* close = qobject_cast<QAbstractButton*>(m_pCloseSyncRadioBox))
        close->setChecked(!on);
}
