// The address-book window's selection list: its entries, the limit, the add button and the tree's
// check boxes that follow the list (WndAddrBook.h).
#include "app/WndAddrBook.h"

#include "app/AddrBookNumbers.h"
#include "app/LoginUserInfo.h"
#include "app/Tansy.h"
#include "app/UserInfoTable.h"
#include "app/WndAddrBookParts.h"
#include "app/XEdit.h"
#include "app/XListBox.h"
#include "app/XTreeCtrl.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>

namespace {

constexpr char kTreeClickRecord[] = "30300029";
constexpr char kAddButtonRecord[] = "30300065";
constexpr char kSelfMessage[] = "不用分享给自己哦！";
constexpr char kLimitMessage[] = "目前一次只能分享给%1个好友哦！";
constexpr char kExistsMessage[] = "分享对象已存在";
constexpr char kBadNumberMessage[] = "手机号码有误，请重新输入！";
constexpr char kSomeBadMessage[] = "部分联系人手机号有误,未添加至分享对象";

std::wstring OwnNumber()
{
    return g_CurUser.strLoginName;
}

void Record(const char* key)
{
    CTansyApp::RecordUserBehavior(key, WideToAnsi(OwnNumber()));
}

} // namespace

void CWndAddrBook::SetCheck(QTreeWidgetItem* item, bool check)
{
    if (!item)
        return;
    const bool before = m_bSettingChecks;
    m_bSettingChecks = true;
    item->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
    m_bSettingChecks = before;
}

int64_t CWndAddrBook::ContactIdOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return -1;
    if (const auto pointer = item->data(0, addrbookui::kContactRole).value<quintptr>())
        return reinterpret_cast<const _tagContactInfo*>(pointer)->llContactId;
    const QVariant index = item->data(0, CXTreeCtrl::kUserIndexRole);
    if (!index.isValid())
        return -1;
    int64_t id = -1;
    BeginVisitUserInfo();
    if (UserData && index.toInt() >= 0 && index.toInt() < UserDataNum)
        id = UserData[index.toInt()].llContactId;
    EndVisitUserInfo();
    return id;
}

std::unique_ptr<tagContactSelItem> CWndAddrBook::EntryOf(const QTreeWidgetItem* item) const
{
    auto entry = std::make_unique<tagContactSelItem>();
    if (const auto pointer = item->data(0, addrbookui::kContactRole).value<quintptr>()) {
        const auto* contact = reinterpret_cast<const _tagContactInfo*>(pointer);
        entry->llContactId = contact->llContactId;
        entry->vecGroupIds = contact->vecGroupIds;
        entry->strName = contact->strDisplayName;
        entry->strPhone = contact->strPhone;
        return entry;
    }
    const int index = item->data(0, CXTreeCtrl::kUserIndexRole).toInt();
    BeginVisitUserInfo();
    if (UserData && index >= 0 && index < UserDataNum) {
        const tagUserInfo& row = UserData[index];
        entry->llContactId = row.llContactId;
        entry->vecGroupIds = row.vecGroupIds;
        entry->strName = row.szName;
        entry->strPhone = row.szNumber;
    }
    EndVisitUserInfo();
    return entry;
}

QString CWndAddrBook::LineText(const tagContactSelItem& item, int longerThan, int keepChars)
{
    if (item.strName.empty())
        return QString::fromStdWString(AnsiToWide(item.strPhone));
    // The blanks only pad the owner-drawn line; lengths are bytes of the name as stored.
    const auto length = static_cast<int>(item.strName.size());
    std::string text;
    if (length > longerThan) {
        const std::wstring name = AnsiToWide(item.strName);
        text = WideToAnsi(name.substr(0, static_cast<size_t>(keepChars))) + WideToAnsi(L"……");
        if (text.size() < 27)
            text += std::string((27 - text.size()) * 2, ' ');
        text += ' ';
    } else if (length < 26) {
        text = item.strName + std::string(static_cast<size_t>(26 - length) * 2, ' ');
    } else {
        text = item.strName;
    }
    return QString::fromStdWString(AnsiToWide(text));
}

bool CWndAddrBook::AddContactSelItem(tagContactSelItem* item)
{
    XLOG_FUNC_TRACE("CWndAddrBook::AddContactSelItem");
    const bool report = m_bAddByNumber;
    m_bAddByNumber = false;
    if (!item)
        return false;
    if (item->strPhone == WideToAnsi(OwnNumber())) {
        ShowMessage(QString::fromUtf8(kSelfMessage));
        return false;
    }
    if (static_cast<int>(m_lstSelected.size()) >= m_nShareMaxNum) {
        ShowMessage(QString::fromUtf8(kLimitMessage).arg(m_nShareMaxNum));
        return false;
    }
    for (const tagContactSelItem* line : m_lstSelected) {
        if (item->llContactId == -1 ? line->strPhone == item->strPhone
                                    : line->llContactId == item->llContactId) {
            if (item->llContactId == -1 || report)
                ShowMessage(QString::fromUtf8(kExistsMessage));
            return false;
        }
    }
    // The threshold is the selection limit itself, as the list has always laid its lines out.
    const QString text = LineText(*item, m_nShareMaxNum, 10);
    if (!addrbook::IsAcceptableNumber(AnsiToWide(item->strPhone))) {
        ShowMessage(QString::fromUtf8(kBadNumberMessage));
        raise();
        return false;
    }
    const int line = m_listSel->AddLine(CXListBox::Black, text);
    if (line < 0)
        return false;
    m_listSel->SetLineContact(line, QString::fromStdWString(AnsiToWide(item->strName)),
                              QString::fromStdWString(AnsiToWide(item->strPhone)));
    // The list box keeps the lines, the window their entries in the same order.
    m_lstSelected.push_back(item);
    UpdateStcChooseObj();
    return true;
}

bool CWndAddrBook::DelContactSelItem(int64_t contactId)
{
    const auto it =
        std::find_if(m_lstSelected.begin(), m_lstSelected.end(),
                     [contactId](const tagContactSelItem* item) { return item->llContactId == contactId; });
    if (it == m_lstSelected.end())
        return false;
    delete m_listSel->takeItem(static_cast<int>(it - m_lstSelected.begin()));
    delete *it;
    m_lstSelected.erase(it);
    UpdateStcChooseObj();
    return true;
}

void CWndAddrBook::UpdateStcChooseObj()
{
    m_stcChooseObj->setText(QStringLiteral("选中的分享对象(%1/%2)")
                                .arg(static_cast<int>(m_lstSelected.size()))
                                .arg(m_nShareMaxNum));
    m_stcChooseObj->update();
}

void CWndAddrBook::ClearContactSel()
{
    for (int line = static_cast<int>(m_lstSelected.size()) - 1; line >= 0; --line) {
        delete m_listSel->takeItem(line);
        delete m_lstSelected[static_cast<size_t>(line)];
    }
    m_lstSelected.clear();
    SetTreeAllCheck(FirstRoot(), false);
    UpdateStcChooseObj();
}

void CWndAddrBook::OnStnClickedStaticDelete()
{
    if (m_lstSelected.empty())
        return;
    for (int line = static_cast<int>(m_lstSelected.size()) - 1; line >= 0; --line) {
        QListWidgetItem* shown = m_listSel->item(line);
        if (!shown || !shown->isSelected())
            continue;
        const int64_t id = m_lstSelected[static_cast<size_t>(line)]->llContactId;
        if (!m_editSearch->text().isEmpty())
            SetSearchTreeCheckByID(FirstRoot(), id, false);
        else
            SetTreeCheckByID(FirstRoot(), id, false);
        delete m_lstSelected[static_cast<size_t>(line)];
        m_lstSelected.erase(m_lstSelected.begin() + line);
        delete m_listSel->takeItem(line);
    }
    UpdateStcChooseObj();
}

void CWndAddrBook::OnStnClickedStaticClear()
{
    if (!m_lstSelected.empty())
        ClearContactSel();
}

void CWndAddrBook::OnBnClickedBtnAdd()
{
    XLOG_FUNC_TRACE("CWndAddrBook::OnBnClickedBtnAdd");
    Record(kAddButtonRecord);
    const std::wstring typed = m_editSearch->text().toStdWString();
    const addrbook::ETypedNumber check = addrbook::CheckTypedNumber(typed, OwnNumber());
    if (check != addrbook::ETypedNumber::Ok) {
        ShowMessage(QString::fromUtf8(addrbook::TypedNumberMessage(check)));
        return;
    }
    m_bAddByNumber = true;
    const std::string ansi = WideToAnsi(typed);
    auto entry = std::make_unique<tagContactSelItem>();
    if (const _tagContactInfo* contact = addrbook::FindContactByNumber(GroupInfoList, ansi)) {
        entry->llContactId = contact->llContactId;
        entry->vecGroupIds = contact->vecGroupIds;
        entry->strName = contact->strDisplayName;
        entry->strPhone = contact->strPhone;
    } else {
        entry->strPhone = ansi;
    }
    if (AddContactSelItem(entry.get()))
        entry.release();
    m_editSearch->clear();
}

// ---- the tree's check boxes ----

void CWndAddrBook::CheckParent(QTreeWidgetItem* item)
{
    QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    if (!parent)
        return;
    bool all = true;
    for (int i = 0; i < parent->childCount(); ++i)
        all = all && parent->child(i)->checkState(0) == Qt::Checked;
    SetCheck(parent, all);
}

void CWndAddrBook::SetTreeAllCheck(QTreeWidgetItem* start, bool check)
{
    if (!start)
        return;
    for (QTreeWidgetItemIterator it(m_treeContact); *it; ++it)
        SetCheck(*it, check);
}

void CWndAddrBook::SetTreeCheckByID(QTreeWidgetItem* start, int64_t contactId, bool check)
{
    if (contactId == -1 || !start)
        return;
    // Depth first in display order from the start item; a contact under several groups is set where
    // it comes first.
    for (QTreeWidgetItemIterator it(start); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->childCount() == 0 && item->parent() && ContactIdOf(item) == contactId) {
            SetCheck(item, check);
            CheckParent(item);
            return;
        }
    }
}

void CWndAddrBook::SetSearchTreeCheckByID(QTreeWidgetItem* start, int64_t contactId, bool check)
{
    if (contactId == -1 || !start)
        return;
    if (start->childCount() > 0)
        start = start->child(0);
    QTreeWidgetItem* parent = start->parent();
    const int first = parent ? parent->indexOfChild(start) : m_treeContact->indexOfTopLevelItem(start);
    const int count = parent ? parent->childCount() : m_treeContact->topLevelItemCount();
    for (int i = first; i < count; ++i) {
        QTreeWidgetItem* item = parent ? parent->child(i) : m_treeContact->topLevelItem(i);
        if (ContactIdOf(item) == contactId) {
            SetCheck(item, check);
            CheckParent(item);
            return;
        }
    }
}

// ---- a click on a box of the tree ----

void CWndAddrBook::OnNMClickTreeContact(QTreeWidgetItem* item, bool wasChecked)
{
    XLOG_FUNC_TRACE("CWndAddrBook::OnNMClickTreeContact");
    Record(kTreeClickRecord);
    if (m_bLoadingShared || !item) {
        SetCheck(item, wasChecked);
        return;
    }
    m_treeContact->setCurrentItem(item);
    const auto post = [this](QTreeWidgetItem* target, bool check) {
        PostUIMsg(this, WM_ADDRBOOK_SET_CHECK, reinterpret_cast<uintptr_t>(target), check ? 1 : 0);
    };
    const auto uncheckLater = [this](QTreeWidgetItem* target) {
        m_hItemToUncheck = target;
        PostUIMsg(this, WM_ADDRBOOK_UNCHECK_ITEM);
    };
    const auto full = [this] { return static_cast<int>(m_lstSelected.size()) >= m_nShareMaxNum; };

    if (item->childCount() > 0) {
        if (wasChecked) {
            for (int i = 0; i < item->childCount(); ++i) {
                QTreeWidgetItem* child = item->child(i);
                if (child->checkState(0) != Qt::Checked)
                    continue;
                SetCheck(child, false);
                DelContactSelItem(ContactIdOf(child));
            }
            return;
        }
        bool refused = false;
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            if (full()) {
                ShowMessage(QString::fromUtf8(kLimitMessage).arg(m_nShareMaxNum));
                uncheckLater(item);
                break;
            }
            if (child->checkState(0) == Qt::Checked)
                continue;
            SetCheck(child, true);
            auto entry = EntryOf(child);
            const std::wstring phone = AnsiToWide(entry->strPhone);
            if (phone == OwnNumber() || !addrbook::IsAcceptableNumber(phone)) {
                SetCheck(child, false);
                refused = true;
                continue;
            }
            if (AddContactSelItem(entry.get()))
                entry.release();
            else
                SetCheck(child, false);
        }
        if (refused) {
            UpdateStcChooseObj();
            ShowMessage(QString::fromUtf8(kSomeBadMessage));
            uncheckLater(item);
            raise();
        }
        return;
    }
    if (!item->parent())
        return;
    if (!wasChecked && full()) {
        ShowMessage(QString::fromUtf8(kLimitMessage).arg(m_nShareMaxNum));
        uncheckLater(item);
        raise();
        return;
    }
    if (wasChecked) {
        DelContactSelItem(ContactIdOf(item));
        post(item, false);
        return;
    }
    auto entry = EntryOf(item);
    if (AddContactSelItem(entry.get())) {
        entry.release();
        post(item, true);
        return;
    }
    post(item, false);
}
