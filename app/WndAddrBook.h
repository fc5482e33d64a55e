// CWndAddrBook: the window in which the user picks the people to share an item with, from the cloud
// address book or by typing a mobile number. Share mode shares the items selected in the virtual drive
// (or one sync-folder file) by invitation; SMS mode sends an existing link as an SMS notice. At most
// one address-book window per process (g_pWndAddrBook); the application shell owns it.
//
// Loading: the open platform's access token, the group list, then the contact list, each asked with
// the window's request stamp. The SDK's completions run on its threads and only post a copy of their
// result to the GUI thread (CGuiCalls), where a result for a window that has gone, or for an older load,
// is dropped. The groups and contacts (GroupInfoList, AddrBookContacts.h) are built on the GUI thread
// and feed the tree and the contact table (UserInfoTable.h), which the search matches against.
//
// The window's own messages (1124-1127, 1225, 1396) are CUIMsgEvents posted to the window itself, never
// through CNotifyTargets: 1124-1127 are also the task list's numbers.
//
// A plain dialog (CUIWndBase) over the skin form "WndAddrBookDUI". Phone-number rules:
// AddrBookNumbers.h.
#pragma once

#include "app/AddrBookContacts.h"
#include "app/VDItem.h"
#include "skin/UIWndBase.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLoadingGrayDlg;
class CMatchListCtrl;
class CStaticEx;
class CXEdit;
class CXListBox;
class CXTreeCtrl;
class QAbstractButton;
class QLabel;
class QTreeWidgetItem;
struct tagGetShareInfoRsp;
struct tagGroupGetListRet;
struct tagInviteShareReq;
struct tagInviteShareRet;
struct tagItemGetListRet;
struct MessageboxData;

// One entry of the selection list: a contact, or a typed number that belongs to none (contact ID -1).
struct tagContactSelItem
{
    int64_t llContactId = -1;
    std::vector<int> vecGroupIds;
    std::string strName;  // ANSI; empty for a typed number
    std::string strPhone; // ANSI; the number the item is shared with
};

class CWndAddrBook : public QDialog, public CUIWndBase
{
public:
    enum : unsigned
    {
        WM_ADDRBOOK_CONTACT_SUCCESS = 1124,
        WM_ADDRBOOK_CONTACT_FAIL = 1125,
        WM_ADDRBOOK_UNCHECK_ITEM = 1126,
        WM_ADDRBOOK_SET_CHECK = 1127,
        WM_ADDRBOOK_DELETE_SEL = 1225,
        WM_SHOW_ADDRBOOK_MESSAGEBOX = 1396,
    };
    static constexpr int kWidth = 539;
    static constexpr int kHeight = 393;
    // The selection limit without a server configuration, and in SMS mode whatever the server says.
    static constexpr int kDefaultShareMax = 200;
    static constexpr int kSmsShareMax = 50;
    static constexpr int kTitleChars = 21;
    // The group list's answer for an access token the platform no longer takes.
    static constexpr int kAccessTokenInvalid = 102;
    static constexpr int kNetworkUnavailable = -10;

    explicit CWndAddrBook(QWidget* parent = nullptr);
    ~CWndAddrBook() override;

    // Before Create: the mode, the link of SMS mode and the items (only the first is read).
    void SetVDData(bool smsMode, const std::wstring& linkId, const std::vector<tagVDItem>& items);
    // Before Create: the sync-folder file that is not in the cloud yet (item ID "-200").
    void SetLocalPath(const std::wstring& path) { m_strLocalPath = path; }
    // Builds the window, reads the selection limit (blocking) and starts the load; false (logged)
    // without the skin, the form or an item.
    bool Create();
    // Shows the window in front of the others.
    void BringToFront();

    static bool IsValidUnicomAndTelecomNum(std::wstring number);

    // The selection list (its entries, the limit and the tree's check boxes).
    bool AddContactSelItem(tagContactSelItem* item);
    bool DelContactSelItem(int64_t contactId);
    void UpdateStcChooseObj();
    void ClearContactSel();
    void SetTreeCheckByID(QTreeWidgetItem* start, int64_t contactId, bool check);
    void SetSearchTreeCheckByID(QTreeWidgetItem* start, int64_t contactId, bool check);
    void CheckParent(QTreeWidgetItem* item);
    void SetTreeAllCheck(QTreeWidgetItem* start, bool check);
    // The add button (and Enter in the number field while the button is enabled).
    void OnBnClickedBtnAdd();
    void OnStnClickedStaticDelete();
    void OnStnClickedStaticClear();
    // The tree's click: a check box of a contact or a group.
    void OnNMClickTreeContact(QTreeWidgetItem* item, bool wasChecked);

    // The people who already share the first item (share mode): asked on a worker, listed as grey
    // lines on the GUI thread when the answer comes (OnShareInfo).
    bool AddSharedItem(tagContactSelItem* item);
    void OnShareInfo(int result, const tagGetShareInfoRsp& rsp);
    // OK: the invitation (share mode, on a worker under the grey overlay), the pending invitation of a
    // sync-folder file's upload ("-200"), or the SMS notice (SMS mode, blocking).
    void OnBnClickedOk();
    void GetContactSelList();
    bool OnBnClickedShare();
    // Whether the sync-folder file may be uploaded; refusals show their message.
    bool CheckFile(const std::wstring& path);
    void ShowLoadingGrayDlg(bool show);

    // What the window shows and holds (the shell and tests).
    QString Title() const { return windowTitle(); }
    int ShareMaxNum() const { return m_nShareMaxNum; }
    bool IsSmsMode() const { return m_bSmsMode; }
    bool IsContactLoaded() const { return m_bContactLoaded; }
    uint32_t LoadStamp() const { return m_dwLoadStamp; }
    bool IsBusy() const { return m_bSharing || m_bLoadingShared; }
    bool IsSharing() const { return m_bSharing; }
    // Whether the listing of the people already sharing the item has ended (answered or not asked).
    bool IsSharedListed() const { return m_bSharedListed; }
    const std::vector<tagContactSelItem*>& Selected() const { return m_lstSelected; }
    const std::vector<std::unique_ptr<tagContactSelItem>>& Shared() const { return m_lstShared; }
    QWidget* LoadingDlg() const;
    // The invitation OK sent last.
    const tagInviteShareReq& ShareRequest() const;
    QAbstractButton* OkButton() const { return m_pOkBtn; }
    CXTreeCtrl* Tree() const { return m_treeContact; }
    CXListBox* SelectionList() const { return m_listSel; }
    CXEdit* SearchEdit() const { return m_editSearch; }
    QAbstractButton* AddButton() const { return m_pAddBtn; }
    QLabel* ChooseObjLabel() const;
    QLabel* NoticeLabel() const;
    QWidget* LoadingText() const { return m_pLoadingText; }

    // The SDK's completions (SDK threads): they post a copy to the GUI thread.
    static void GroupGetListCallback(int result, const tagGroupGetListRet& ret);
    static void ItemGetListCallback(int result, const tagItemGetListRet& ret);
    // Their results on the GUI thread; stamp is the request's.
    void OnGroupList(int result, uint32_t stamp, const tagGroupGetListRet& ret);
    void OnItemList(int result, uint32_t stamp, const tagItemGetListRet& ret);

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    bool BuildControls();
    void SetTitle();
    void ReadShareMaxNum();
    void GetContact();
    void GetContactSuccess();
    void GetContactFail();
    void OnEnChangeEditSearch();
    void ShowSearchTree(const std::string& pattern);
    void ShowMessage(const QString& text, unsigned icon = 0x20);
    int OnShowMsgBox(const MessageboxData* data);
    void PostMessageBox(const QString& text, unsigned icon = 0x20);
    void InitShareedUser();
    void ClearGroupInfoList();
    // A line's display text: a name of more bytes than longerThan shows its first keepChars characters
    // and "……"; blanks pad the owner-drawn line.
    static QString LineText(const tagContactSelItem& item, int longerThan, int keepChars);
    int Ask(const QString& text, unsigned icon);
    // Sends m_shareReq on a worker and runs a local event loop until its answer; false when the loop
    // ended first (the application is quitting).
    bool ShareToUser();
    void ShareDone();
    tagInviteShareReq MakeShareRequest() const;
    // A selection entry for a contact item of the full tree or of the search tree.
    std::unique_ptr<tagContactSelItem> EntryOf(const QTreeWidgetItem* item) const;
    bool IsSearchTree() const;
    QTreeWidgetItem* FirstRoot() const;
    void RecheckSelected();
    void EnableShareWindowAgain();
    // Sets a box from the program, not as a click of the user.
    void SetCheck(QTreeWidgetItem* item, bool check);
    int64_t ContactIdOf(const QTreeWidgetItem* item) const;

    std::wstring m_strLocalPath;
    std::wstring m_strLinkID;
    std::vector<tagVDItem> m_vecItems;
    bool m_bSmsMode = false;
    uint32_t m_dwLoadStamp = 0;
    int m_nShareMaxNum = kDefaultShareMax;
    bool m_bAddByNumber = false;
    bool m_bLoadingShared = false;
    bool m_bSharing = false;
    bool m_bContactLoaded = false;
    bool m_bSearching = false;
    int m_nShareResult = -1;
    QTreeWidgetItem* m_hItemToUncheck = nullptr;
    // The entries of the selection list's lines, in line order (owned).
    std::vector<tagContactSelItem*> m_lstSelected;
    // Rebuilt at every OK (not owned): whom to invite, and whom of m_lstShared to take off the share.
    std::vector<tagContactSelItem*> m_lstAdded;
    std::vector<tagContactSelItem*> m_lstRemoved;
    // The people who already shared the item when the window listed them.
    std::vector<std::unique_ptr<tagContactSelItem>> m_lstShared;
    bool m_bShareInfoAsked = false;
    bool m_bSharedListed = false;
    std::unique_ptr<tagInviteShareReq> m_shareReq;
    std::unique_ptr<tagInviteShareRet> m_shareRet;
    // Boxes set by the program are not clicks.
    bool m_bSettingChecks = false;
    // Message boxes posted to the window (1396), kept until shown or the window goes.
    std::vector<std::unique_ptr<MessageboxData>> m_boxes;

    CXEdit* m_editSearch = nullptr;
    CXTreeCtrl* m_treeContact = nullptr;
    CXListBox* m_listSel = nullptr;
    CMatchListCtrl* m_listMatch = nullptr;
    CStaticEx* m_stcDelete = nullptr;
    CStaticEx* m_stcClear = nullptr;
    CStaticEx* m_stcNotice = nullptr;
    CStaticEx* m_stcChooseObj = nullptr;
    CStaticEx* m_stcSmsNotify = nullptr;
    QWidget* m_pHint = nullptr;
    QWidget* m_pLoadingPic = nullptr;
    QWidget* m_pLoadingText = nullptr;
    QAbstractButton* m_pAddBtn = nullptr;
    QAbstractButton* m_pOkBtn = nullptr;
    QAbstractButton* m_pCancelBtn = nullptr;
    CLoadingGrayDlg* m_dlgLoading = nullptr;
};

// The process's address-book window while it lives (GUI thread).
extern QPointer<CWndAddrBook> g_pWndAddrBook;
// The address book the window loaded last (GUI thread).
extern CAddrGroupList GroupInfoList;
