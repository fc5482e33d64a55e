// The address-book share window: creation, the load, the tree and the search (WndAddrBook.h). The
// selection list's entries and check boxes are in WndAddrBookSel.cpp.
#include "app/WndAddrBook.h"

#include "app/AddrBookNumbers.h"
#include "app/LoginDlg.h"
#include "app/LoginUserInfo.h"
#include "app/MatchListCtrl.h"
#include "app/RequestStamp.h"
#include "app/StaticEx.h"
#include "app/Tansy.h"
#include "app/UserInfoTable.h"
#include "app/WndAddrBookParts.h"
#include "app/WndShare.h"
#include "app/XEdit.h"
#include "app/XListBox.h"
#include "app/XTreeCtrl.h"
#include "inc/server/src/ShareRecords.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/LoadingGrayDlg.h"
#include "skin/PictureEx.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <atomic>
#include <cstdlib>

using misc::LOG_ERROR;
using misc::LOG_INFO;

// Runs the share window from creation through loading contacts to search. Create publishes this
// pointer and calls GetContact; the group answer then triggers the contact request, and the
// contact answer fills the tree. SDK answers arrive on other threads, so the callbacks only
// compare stamps and post to the GUI thread, where this pointer is tested before the window is
// used. Typing in the search field replaces the whole tree with matches, or rebuilds it from
// GroupInfoList when the field is emptied. The selection is kept apart from the tree, and its
// check marks are restored after each of these rebuilds.
QPointer<CWndAddrBook> g_pWndAddrBook;
// Owns the loaded groups and their contacts. Tree items carry plain addresses of these objects in
// their data roles, so the list must not be emptied while a tree built from it can still be used.
CAddrGroupList GroupInfoList;

namespace {

constexpr char kTipTitle[] = "Brindle提示";
constexpr char kShareNotice[] =
    "请输入手机号或在通讯录中选择分享联系人，收到分享的用户可对文件进行编辑和删除。";
constexpr char kSharingText[] = "正在分享中，请稍候。。。";
constexpr char kShareMaxKey[] = "common.sharePageNums";
constexpr QColor kLabelColor{54, 54, 54};
constexpr QColor kHintColor{154, 154, 154};

// The stamp of the live window's load, for the SDK's threads: a result for another stamp is not worth
// a retry or a copy. The GUI thread checks the stamp again against the window itself.
std::atomic<uint32_t> g_liveStamp{0};

} // namespace

CWndAddrBook::CWndAddrBook(QWidget* parent)
    : QDialog(parent), m_shareReq(std::make_unique<tagInviteShareReq>()),
      m_shareRet(std::make_unique<tagInviteShareRet>())
{
    setObjectName(QStringLiteral("CWndAddrBook"));
}

// The globals are cleared only if they still refer to this window. A window whose Create failed
// early never published itself, so destroying it leaves another live window and its load alone.
CWndAddrBook::~CWndAddrBook()
{
    if (g_pWndAddrBook == this) {
        // Zeroing the stamp makes callbacks still on their way drop their results before copying
        // them. The pointer is cleared here as well, so calls already posted to the GUI thread
        // find no window.
        g_liveStamp = 0;
        g_pWndAddrBook = nullptr;
    }
    // What WM_DESTROY and the destructor free: the selection and the loaded address book. The contact
    // table's rows stay until the next window resets them.
    m_treeContact = nullptr;
    // m_lstSelected holds owning raw pointers. The entries are deleted here and the list is
    // cleared after, because clearing alone would free nothing.
    for (tagContactSelItem* item : m_lstSelected)
        delete item;
    m_lstSelected.clear();
    // With m_treeContact already null this skips the tree and frees only the groups.
    ClearGroupInfoList();
    if (m_bSmsMode)
        EnableShareWindowAgain();
}

// Must be called before Create, which refuses an empty item list and uses the mode for the texts,
// the title and the share limit.
void CWndAddrBook::SetVDData(bool smsMode, const std::wstring& linkId, const std::vector<tagVDItem>& items)
{
    m_bSmsMode = smsMode;
    m_strLinkID = linkId;
    m_vecItems = items;
}

bool CWndAddrBook::IsValidUnicomAndTelecomNum(std::wstring number)
{
    return addrbook::IsUnicomOrTelecomNumber(number);
}

QLabel* CWndAddrBook::ChooseObjLabel() const
{
    return m_stcChooseObj;
}

QLabel* CWndAddrBook::NoticeLabel() const
{
    return m_stcNotice;
}

// Finds every control the window relies on and stops before any styling or connecting if one is
// missing. After a true result the other methods use these pointers without testing most of them
// again.
bool CWndAddrBook::BuildControls()
{
    IUIFormObj* form =
        theApp.m_pDUIRes ? DUICreateForm(theApp.m_pDUIRes, QStringLiteral("WndAddrBookDUI"), this) : nullptr;
    if (!form) {
        TANSY_LOG(LOG_ERROR, "CWndAddrBook: the form WndAddrBookDUI is missing");
        return false;
    }
    m_editSearch = addrbookui::ReplaceControl<CXEdit>(DUIFindControl(form, QStringLiteral("SearchEdit")));
    m_treeContact =
        addrbookui::ReplaceControl<CXTreeCtrl>(DUIFindControl(form, QStringLiteral("ContactTree")));
    m_listSel = addrbookui::ReplaceControl<CXListBox>(DUIFindControl(form, QStringLiteral("SelectedList")));
    m_listMatch =
        addrbookui::ReplaceControl<CMatchListCtrl>(DUIFindControl(form, QStringLiteral("MatchList")));
    m_stcDelete = addrbookui::ReplaceLabel(DUIFindControl(form, QStringLiteral("DeleteStatic")));
    m_stcClear = addrbookui::ReplaceLabel(DUIFindControl(form, QStringLiteral("ClearStatic")));
    m_stcNotice = addrbookui::ReplaceLabel(DUIFindControl(form, QStringLiteral("NoticeStatic")));
    m_stcChooseObj = addrbookui::ReplaceLabel(DUIFindControl(form, QStringLiteral("ChooseObjStatic")));
    m_stcSmsNotify = addrbookui::ReplaceLabel(DUIFindControl(form, QStringLiteral("SmsNotifyStatic")));
    m_pHint = DUIFindControl(form, QStringLiteral("HintStatic"));
    m_pLoadingPic = DUIFindControl(form, QStringLiteral("LoadingAnimate"));
    m_pLoadingText = DUIFindControl(form, QStringLiteral("LoadingStatic"));
    m_pAddBtn = qobject_cast<QAbstractButton*>(DUIFindControl(form, QStringLiteral("AddBtn")));
    m_pOkBtn = qobject_cast<QAbstractButton*>(DUIFindControl(form, QStringLiteral("OKBtn")));
    m_pCancelBtn = qobject_cast<QAbstractButton*>(DUIFindControl(form, QStringLiteral("CancelBtn")));
    if (!m_editSearch || !m_treeContact || !m_listSel || !m_listMatch || !m_stcDelete || !m_stcClear ||
        !m_stcNotice || !m_stcChooseObj || !m_stcSmsNotify || !m_pHint || !m_pLoadingPic || !m_pLoadingText ||
        !m_pAddBtn || !m_pOkBtn || !m_pCancelBtn) {
        TANSY_LOG(LOG_ERROR, "CWndAddrBook: the form WndAddrBookDUI lacks a control");
        return false;
    }

    SetBkImage(this, QStringLiteral("common/bg.png"));
    AddButtonA(m_pAddBtn);
    AddButtonA(m_pOkBtn);
    AddButtonB(m_pCancelBtn);
    for (CStaticEx* label : {m_stcDelete, m_stcClear, m_stcNotice, m_stcChooseObj, m_stcSmsNotify}) {
        label->m_textColor = kLabelColor;
        label->m_bTransparent = true;
        label->m_nFontHeight = 14;
    }
    // The notice is one line of 41 characters across the window.
    m_stcNotice->m_nFontHeight = 12;
    m_stcSmsNotify->m_nFontHeight = 14;
    m_stcSmsNotify->SetCheckImages(ImageDir() + QStringLiteral("common/checked.png"),
                                   ImageDir() + QStringLiteral("common/unchecked.png"), true);
    for (CStaticEx* label : {m_stcDelete, m_stcClear}) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }
    // The hint lies over the empty field and lets the pointer through to it.
    m_pHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pHint->setStyleSheet(QStringLiteral("color: %1;").arg(kHintColor.name()));
    m_pHint->raise();
    m_pLoadingPic->raise();
    m_pLoadingText->raise();
    m_treeContact->setHeaderHidden(true);
    m_listSel->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The match list never needs to be seen: ShowSearchTree uses it to compute the matches and
    // copies them into the tree.
    m_listMatch->hide();

    connect(m_editSearch, &QLineEdit::textChanged, this, [this] { OnEnChangeEditSearch(); });
    connect(m_pAddBtn, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnAdd(); });
    connect(m_pOkBtn, &QAbstractButton::clicked, this, [this] { OnBnClickedOk(); });
    connect(m_pCancelBtn, &QAbstractButton::clicked, this, [this] {
        hide();
        reject();
    });
    // itemChanged fires after the box has changed, so the second argument is worked out backwards:
    // a box that is now checked passes false, one now unchecked passes true, which is the state
    // before the click. Changes the code makes itself must not look like clicks, hence the
    // m_bSettingChecks test.
    connect(m_treeContact, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0 && !m_bSettingChecks)
            OnNMClickTreeContact(item, item->checkState(0) != Qt::Checked);
    });
    return true;
}

// The order matters: SetVDData first, then the controls, then the title and texts that write into
// them, and the load last. Any false return happens before the window is published in
// g_pWndAddrBook.
bool CWndAddrBook::Create()
{
    XLOG_FUNC_TRACE("CWndAddrBook::OnInitDialog");
    XLOGGER::XLogStartup(u"WndAddrBooKXlogger2");
    if (m_vecItems.empty()) {
        TANSY_LOG(LOG_ERROR, "CWndAddrBook: no item to share");
        return false;
    }
    if (!BuildControls())
        return false;
    setGeometry(CenterRectInWorkArea(kWidth, kHeight));
    setWindowIcon(QApplication::windowIcon());
    SetTitle();

    if (m_bSmsMode) {
        m_stcNotice->setText(QString());
        m_stcSmsNotify->hide();
    } else {
        m_stcNotice->setText(QString::fromUtf8(kShareNotice));
        m_stcSmsNotify->show();
        m_stcSmsNotify->SetChecked(true);
    }
    m_stcDelete->setText(QStringLiteral("删除"));
    m_stcClear->setText(QStringLiteral("清空"));
    ReadShareMaxNum();

    // Must come before GetContact, because the posted results reach the window only through this
    // pointer.
    g_pWndAddrBook = this;
    m_listMatch->Init();
    // The contact table is shared and may still hold rows from an earlier window, whose destructor
    // leaves them. It is emptied before the new load refills it.
    ResetUserInfoTable();
    GetContact();

    // The search field starts empty, so there is nothing to add yet; OnEnChangeEditSearch enables
    // the button when the text allows it.
    m_pAddBtn->setEnabled(false);
    m_editSearch->setFocus();
    CPictureEx::PlayLoading(m_pLoadingPic);
    m_dlgLoading = new CLoadingGrayDlg(this);
    if (m_dlgLoading->Create())
        m_dlgLoading->SetLoadingText(QString::fromUtf8(kSharingText));
    // The cover is only prepared here and stays hidden while contacts load; its text is about
    // sharing, not about loading.
    m_dlgLoading->hide();
    UpdateStcChooseObj();
    return true;
}

// Uses the name of the first item only, however many are shared, so m_vecItems must not be empty.
// The limit covers the whole caption, prefix and suffix included: a longer one is cut to
// kTitleChars characters and gains two ellipsis characters, ending at kTitleChars + 2.
void CWndAddrBook::SetTitle()
{
    const QString name = QString::fromStdU16String(m_vecItems.front().Name);
    QString title = m_bSmsMode ? QStringLiteral("短信分享") + name
                               : QStringLiteral("分享") + name + QStringLiteral("给其他用户");
    if (title.size() > kTitleChars)
        title = title.left(kTitleChars) + QStringLiteral("……");
    // Qt shows "&" in a caption as it is: no doubling.
    CreateCaptionButtons(title, !m_bSmsMode);
}

// A configured text of "200" gives a limit of 200. If the request fails or the key is absent, the
// member keeps the value it had. The SMS limit is applied last and so overrides any configured
// one.
void CWndAddrBook::ReadShareMaxNum()
{
    tagConfigInfoRet config;
    if (GetCommConfig("", config, nullptr, nullptr) == 0 && !config.mapPairs.empty()) {
        const auto it = config.mapPairs.find(kShareMaxKey);
        if (it != config.mapPairs.end())
            m_nShareMaxNum = std::atoi(it->second.c_str());
    }
    if (m_bSmsMode)
        m_nShareMaxNum = kSmsShareMax;
}

void CWndAddrBook::BringToFront()
{
    show();
    CTansyApp::BringWindowToFront(this);
}

// Clears the tree before the groups, since the items hold addresses into GroupInfoList. Signals
// are blocked so that removing items does not run the selection handlers.
void CWndAddrBook::ClearGroupInfoList()
{
    if (m_treeContact) {
        const QSignalBlocker quiet(m_treeContact);
        m_treeContact->clear();
    }
    // The remembered item belonged to the tree just emptied, so its address must not outlive it.
    m_hItemToUncheck = nullptr;
    GroupInfoList.clear();
}

// ---- the load ----

void CWndAddrBook::GetContact()
{
    XLOG_FUNC_TRACE("CWndAddrBook::GetContact");
    ClearGroupInfoList();
    m_dwLoadStamp = NextRequestStamp();
    // Set before the request goes out, because the callback may run on another thread at once and
    // would discard an answer whose stamp is not yet live.
    g_liveStamp = m_dwLoadStamp;
    void* const user = reinterpret_cast<void*>(static_cast<uintptr_t>(m_dwLoadStamp));
    std::string token;
    getTokenByDomain("access_token", token);
    // Signing in is tried only when no token is stored. A stored token that has expired is found
    // out later, in GroupGetListCallback.
    if (token.empty() && CLoginDlg::NimbraLoginAndGetToken({}) != 0) {
        TANSY_LOG(LOG_INFO, "加载联系人获取access_token失败");
        InitShareedUser();
        // Posted rather than called directly: Create runs this load before the window is shown,
        // and GetContactFail does nothing while the window is hidden.
        PostUIMsg(this, WM_ADDRBOOK_CONTACT_FAIL);
        return;
    }
    TANSY_LOG(LOG_INFO, "开始加载通讯录");
    tagGroupGetListRet unused;
    if (groupGetList({}, unused, reinterpret_cast<void*>(&CWndAddrBook::GroupGetListCallback), user) != 0) {
        // The request never left: no result will come.
        TANSY_LOG(LOG_ERROR, "CWndAddrBook::GetContact: the group list could not be asked for");
        InitShareedUser();
        PostUIMsg(this, WM_ADDRBOOK_CONTACT_FAIL);
    }
}

// Runs on an SDK thread, so it touches no member or control. The stamp is read from the first
// answer and kept, because the repeated request below carries no user pointer.
void CWndAddrBook::GroupGetListCallback(int result, const tagGroupGetListRet& ret)
{
    TANSY_LOG(LOG_INFO, "返回通讯录组信息");
    const auto stamp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ret.pUser));
    if (stamp != g_liveStamp.load())
        return;
    tagGroupGetListRet groups = ret;
    if (result == kAccessTokenInvalid) {
        // The platform no longer takes the token: sign in to the address book again and ask once more,
        // on this thread (blocking), so the window sees one result.
        TANSY_LOG(LOG_INFO, "通讯录加载失败，尝试重新加载");
        TANSY_LOG(LOG_INFO, "groupGetList接口iRet==102  access token Invalid!");
        result = CLoginDlg::NimbraLoginAndGetToken({});
        if (result == 0) {
            // The rejected answer is discarded so that nothing from it mixes with the new one.
            // Passing no callback makes the second request fill groups before it returns.
            groups = tagGroupGetListRet();
            result = groupGetList({}, groups, nullptr, nullptr);
        }
    }
    // The groups are moved into the posted call, which therefore owns its data after the SDK's
    // record is gone. The window is looked up only when the call runs on the GUI thread.
    CGuiCalls::Post([result, stamp, groups = std::move(groups)] {
        if (g_pWndAddrBook)
            g_pWndAddrBook->OnGroupList(result, stamp, groups);
    });
}

// Second step of the load. The groups are stored now but not shown: the tree is built only after
// the contacts have arrived, so a failure here or in the next request leaves it empty.
void CWndAddrBook::OnGroupList(int result, uint32_t stamp, const tagGroupGetListRet& ret)
{
    XLOG_FUNC_TRACE("CWndAddrBook::GroupGetListCallback");
    // A newer load may have begun between the callback's test and this call, so the stamp is
    // compared once more on the GUI thread.
    if (stamp != m_dwLoadStamp)
        return;
    if (result != 0) {
        TANSY_LOG(LOG_INFO, "通讯录加载失败groupGetList  iRet==%d", result);
        if (isVisible()) {
            if (result == kNetworkUnavailable) {
                PostMessageBox(QStringLiteral("网络不可用，请稍后再试 ！"));
                return;
            }
            PostMessageBox(QStringLiteral("通讯录加载失败 ！"));
        }
        if (!m_bSmsMode)
            InitShareedUser();
        return;
    }
    GroupInfoList = addrbook::MakeGroups(ret.groups);
    TANSY_LOG(LOG_INFO, "开始加载通讯录联系人信息");
    tagItemGetListParam param;
    param.sort = "1";
    tagItemGetListRet unused;
    if (itemGetList(param, unused, reinterpret_cast<void*>(&CWndAddrBook::ItemGetListCallback),
                    reinterpret_cast<void*>(static_cast<uintptr_t>(m_dwLoadStamp))) != 0) {
        TANSY_LOG(LOG_ERROR, "CWndAddrBook: the contact list could not be asked for");
        PostUIMsg(this, WM_ADDRBOOK_CONTACT_FAIL);
        if (!m_bSmsMode)
            InitShareedUser();
    }
}

// Runs on an SDK thread like GroupGetListCallback, but does not retry on a rejected token. The
// answer is captured by value because the posted call runs after this function has returned.
void CWndAddrBook::ItemGetListCallback(int result, const tagItemGetListRet& ret)
{
    TANSY_LOG(LOG_INFO, "返回通讯录联系人信息");
    const auto stamp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ret.pUser));
    if (stamp != g_liveStamp.load())
        return;
    CGuiCalls::Post([result, stamp, ret] {
        if (g_pWndAddrBook)
            g_pWndAddrBook->OnItemList(result, stamp, ret);
    });
}

void CWndAddrBook::OnItemList(int result, uint32_t stamp, const tagItemGetListRet& ret)
{
    XLOG_FUNC_TRACE("CWndAddrBook::ItemGetListCallback");
    if (stamp != m_dwLoadStamp)
        return;
    // There are two separate failures: the call itself, and an error code inside an answer that
    // did arrive. Either one means the contacts cannot be used.
    if (result != 0 || ret.error_code != 0) {
        TANSY_LOG(LOG_INFO,
                  "返回通讯录联系人信息失败itemGetList接口 iRet==%d stItemGetListRet.iError_code==%d", result,
                  ret.error_code);
        PostUIMsg(this, WM_ADDRBOOK_CONTACT_FAIL);
        if (!m_bSmsMode)
            InitShareedUser();
        return;
    }
    // Contacts are attached to the groups stored by OnGroupList, and only then is the user table
    // filled from them. The flag must be set before GetContactSuccess, which returns at once
    // without it.
    addrbook::AddContacts(GroupInfoList, ret.items);
    StartLoadUserInfo(GroupInfoList);
    m_bContactLoaded = true;
    GetContactSuccess();
    if (!m_bSmsMode)
        InitShareedUser();
    TANSY_LOG(LOG_INFO, "返回通讯录联系人信息结束");
}

// Builds the full tree, one root per group with its contacts below. It adds to whatever the tree
// holds, so the tree must be empty beforehand; GetContact and OnEnChangeEditSearch clear it first.
// New items start without the selection's marks, which RecheckSelected puts back.
void CWndAddrBook::GetContactSuccess()
{
    XLOG_FUNC_TRACE("CWndAddrBook::GetContactSuccess");
    if (!m_bContactLoaded)
        return;
    m_pLoadingPic->hide();
    m_pLoadingText->hide();
    const QSignalBlocker quiet(m_treeContact);
    // Set along with the signal blocker, so that neither itemChanged nor code testing this flag
    // takes the initial check states for user clicks.
    m_bSettingChecks = true;
    for (const auto& group : GroupInfoList) {
        auto* root = new QTreeWidgetItem(m_treeContact);
        root->setText(0, QString::fromStdWString(AnsiToWide(group->strGroupName)));
        root->setData(0, addrbookui::kGroupRole,
                      QVariant::fromValue(reinterpret_cast<quintptr>(group.get())));
        addrbookui::MakeCheckable(root);
        for (const auto& contact : group->contacts) {
            auto* item = new QTreeWidgetItem(root);
            const QString name = QString::fromStdWString(AnsiToWide(contact->strDisplayName));
            item->setText(0, name);
            item->setData(0, addrbookui::kContactRole,
                          QVariant::fromValue(reinterpret_cast<quintptr>(contact.get())));
            item->setData(0, CXTreeCtrl::kFirstTextRole, name);
            item->setData(0, CXTreeCtrl::kSecondTextRole,
                          QString::fromStdWString(AnsiToWide(contact->strPhone)));
            addrbookui::MakeCheckable(item);
        }
    }
    m_bSettingChecks = false;
}

// A hidden window reports nothing, so a failure that arrives after the user has cancelled does not
// bring it back.
void CWndAddrBook::GetContactFail()
{
    if (!isVisible())
        return;
    show();
    ShowMessage(QStringLiteral("通讯录加载失败，请稍后再试 ！"));
    raise();
}

// ---- the search ----

void CWndAddrBook::OnEnChangeEditSearch()
{
    if (m_bLoadingShared)
        return;
    const QString text = m_editSearch->text();
    m_pHint->setVisible(text.isEmpty());
    const std::string ansi = WideToAnsi(text.toStdWString());
    const bool enable = addrbook::AddButtonEnabled(ansi);
    if (m_pAddBtn->isEnabled() != enable)
        m_pAddBtn->setEnabled(enable);
    if (!m_bContactLoaded)
        return;
    {
        const QSignalBlocker quiet(m_treeContact);
        m_treeContact->clear();
        // Clearing the tree deletes its items, so the item waiting to be unchecked is forgotten
        // with them.
        m_hItemToUncheck = nullptr;
    }
    if (!ansi.empty()) {
        ShowSearchTree(ansi);
        return;
    }
    GetContactSuccess();
    RecheckSelected();
}

// Shows the matches as one root with a flat list below it. The caller has already cleared the
// tree, so when nothing matches it stays empty.
void CWndAddrBook::ShowSearchTree(const std::string& pattern)
{
    if (!m_listMatch->Match(pattern.c_str()))
        return;
    m_bSearching = true;
    const QSignalBlocker quiet(m_treeContact);
    m_bSettingChecks = true;
    const int count = m_listMatch->GetItemCount();
    auto* root = new QTreeWidgetItem(m_treeContact);
    root->setText(0, QStringLiteral("%1[%2]").arg(QString::fromUtf8(CXTreeCtrl::kSearchResults)).arg(count));
    // Search items carry an index into UserData instead of a contact address. The root stands for
    // no contact, hence -1.
    root->setData(0, CXTreeCtrl::kUserIndexRole, -1);
    addrbookui::MakeCheckable(root);
    // The visit calls bracket the reads of UserData, which is filled separately from this window;
    // every path between them must reach EndVisitUserInfo.
    BeginVisitUserInfo();
    for (int row = 0; row < count; ++row) {
        const int index = m_listMatch->ContactAt(row);
        // A match can refer to a row outside the current table and is then skipped. The number in
        // the root's text is the match count taken before this test, so it can exceed the rows
        // shown.
        if (index < 0 || index >= UserDataNum)
            continue;
        auto* item = new QTreeWidgetItem(root);
        item->setText(0, QString::fromStdWString(AnsiToWide(UserData[index].szName)));
        item->setData(0, CXTreeCtrl::kUserIndexRole, index);
        addrbookui::MakeCheckable(item);
    }
    EndVisitUserInfo();
    m_bSettingChecks = false;
    RecheckSelected();
    root->setExpanded(true);
    m_bSearching = false;
}

// Restores check marks from m_lstSelected after a rebuild. With more entries than the limit, say 6
// for a limit of 5, nothing is marked. The two kinds of tree identify contacts differently, so
// each has its own lookup.
void CWndAddrBook::RecheckSelected()
{
    if (static_cast<int>(m_lstSelected.size()) > m_nShareMaxNum)
        return;
    for (const tagContactSelItem* item : m_lstSelected) {
        if (IsSearchTree())
            SetSearchTreeCheckByID(FirstRoot(), item->llContactId, true);
        else
            SetTreeCheckByID(FirstRoot(), item->llContactId, true);
    }
}

// Recognises a search tree by the text of its first root, so the caption set in ShowSearchTree
// must keep containing kSearchResults. An empty tree counts as not being one.
bool CWndAddrBook::IsSearchTree() const
{
    const QTreeWidgetItem* root = FirstRoot();
    return root && root->text(0).contains(QString::fromUtf8(CXTreeCtrl::kSearchResults));
}

QTreeWidgetItem* CWndAddrBook::FirstRoot() const
{
    return m_treeContact && m_treeContact->topLevelItemCount() > 0 ? m_treeContact->topLevelItem(0) : nullptr;
}

// ---- messages, keys and the frame ----

void CWndAddrBook::ShowMessage(const QString& text, unsigned icon)
{
    ShowUIMessageBox(text, QString::fromUtf8(kTipTitle), 1, icon, QString::fromUtf8(kNoMoreTipsText), this);
}

int CWndAddrBook::Ask(const QString& text, unsigned icon)
{
    return ShowUIMessageBox(text, QString::fromUtf8(kTipTitle), 0, icon, QString::fromUtf8(kNoMoreTipsText),
                            this);
}

QWidget* CWndAddrBook::LoadingDlg() const
{
    return m_dlgLoading;
}

// Shows the box later from the event loop, so the caller finishes its work without waiting for the
// user. The message carries only the record's address, which stays the same when the unique_ptr is
// moved into m_boxes.
void CWndAddrBook::PostMessageBox(const QString& text, unsigned icon)
{
    auto data = std::make_unique<MessageboxData>();
    data->caption = QString::fromUtf8(kTipTitle);
    data->text = text;
    data->buttons = 1;
    data->icon = icon;
    PostUIMsg(this, WM_SHOW_ADDRBOOK_MESSAGEBOX, reinterpret_cast<uintptr_t>(data.get()));
    // The window keeps the record until the message is handled; it goes with the window otherwise.
    m_boxes.push_back(std::move(data));
}

int CWndAddrBook::OnShowMsgBox(const MessageboxData* data)
{
    // The address is compared with the records still held and is not followed until it has been
    // found, so a null, unknown or already handled one ends in -1.
    const auto it =
        std::find_if(m_boxes.begin(), m_boxes.end(), [data](const auto& box) { return box.get() == data; });
    if (!data || it == m_boxes.end()) {
        TANSY_LOG(LOG_ERROR, "pMessageboxData is NULL in CWndAddrBook::OnShowMsgBox!");
        return -1;
    }
    // Taken out of the list before the box opens. Messages handled while it is up may add or
    // remove other records without disturbing this one.
    const std::unique_ptr<MessageboxData> box = std::move(*it);
    m_boxes.erase(it);
    if (g_pWndAddrBook)
        ShowUIMessageBox(box->text, box->caption, box->buttons, box->icon, QString::fromUtf8(kNoMoreTipsText),
                         g_pWndAddrBook);
    return 0;
}

void CWndAddrBook::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return QDialog::customEvent(event);
    switch (msg->Msg()) {
    case WM_ADDRBOOK_CONTACT_SUCCESS:
        GetContactSuccess();
        break;
    case WM_ADDRBOOK_CONTACT_FAIL:
        GetContactFail();
        break;
    case WM_ADDRBOOK_UNCHECK_ITEM:
        // The request is posted, so the tree may have been rebuilt before it is handled; the item
        // is touched only if the tree still holds it.
        if (m_hItemToUncheck && addrbookui::IsItemOf(m_treeContact, m_hItemToUncheck))
            SetCheck(m_hItemToUncheck, false);
        m_hItemToUncheck = nullptr;
        break;
    case WM_ADDRBOOK_SET_CHECK: {
        auto* item = reinterpret_cast<QTreeWidgetItem*>(msg->WParam());
        // The tree may have been rebuilt since the click: only an item it still holds is set.
        if (addrbookui::IsItemOf(m_treeContact, item)) {
            SetCheck(item, msg->LParam() != 0);
            // A contact's new state can change what its group's box should show, so the parent is
            // brought up to date after the item.
            CheckParent(item);
        }
        break;
    }
    case WM_ADDRBOOK_DELETE_SEL: // the selection list's "&删除" (CXListBox::kDeleteMessage)
        OnStnClickedStaticDelete();
        break;
    case WM_SHOW_ADDRBOOK_MESSAGEBOX:
        OnShowMsgBox(reinterpret_cast<const MessageboxData*>(msg->WParam()));
        break;
    default:
        break;
    }
}

void CWndAddrBook::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape are not the dialog's OK and Cancel here: Enter in the number field adds it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter follows the same condition as the button, so text that cannot be added by clicking
        // cannot be added from the keyboard either.
        if (m_editSearch && m_editSearch->hasFocus() && m_pAddBtn->isEnabled())
            OnBnClickedBtnAdd();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CWndAddrBook::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    DrawBkImage(painter);
}

void CWndAddrBook::mousePressEvent(QMouseEvent* event)
{
    // The top 40 pixels drag the window.
    const int y = event->position().toPoint().y();
    // Row 0 is left out, so rows 1 to 39 start a drag. windowHandle is null until the native
    // window exists.
    if (event->button() == Qt::LeftButton && y > 0 && y < 40 && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}

void CWndAddrBook::moveEvent(QMoveEvent* event)
{
    // The cover is a window of its own and does not follow by itself, so it is moved along, 31
    // pixels below this window's top edge.
    if (m_dlgLoading && m_dlgLoading->isVisible())
        m_dlgLoading->move(pos() + QPoint(0, 31));
    QDialog::moveEvent(event);
}

// Makes the two labels act as buttons on release of the left button. The event is not swallowed
// here; the base class decides whether it goes on to the label.
bool CWndAddrBook::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_stcDelete)
            OnStnClickedStaticDelete();
        else if (watched == m_stcClear)
            OnStnClickedStaticClear();
    }
    return QDialog::eventFilter(watched, event);
}

void CWndAddrBook::reject()
{
    // The shell keeps the window; cancel only hides it. In SMS mode the share window it came from
    // takes requests again.
    hide();
    if (m_bSmsMode)
        EnableShareWindowAgain();
    QDialog::reject();
}

// When closing is allowed, QDialog::closeEvent calls reject for a visible dialog, so closing by
// the frame also gives the share window back in SMS mode.
void CWndAddrBook::closeEvent(QCloseEvent* event)
{
    // Not while an invitation is on its way.
    if (m_bSharing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Called from both reject and the destructor, so it must bear being run twice: it does nothing if
// the share window is gone or already enabled.
void CWndAddrBook::EnableShareWindowAgain()
{
    if (g_pWndShare && !g_pWndShare->isEnabled())
        g_pWndShare->setEnabled(true);
}
