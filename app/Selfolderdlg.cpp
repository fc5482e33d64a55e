// The cloud folder chooser (Selfolderdlg.h).
#include "app/Selfolderdlg.h"

#include "app/CloudFolderName.h"
#include "app/LoginUserInfo.h"
#include "app/Tansy.h"
#include "app/UITreeCtrlEx.h"
#include "engine/tansyi.h"
#include "inc/server/src/AasRecords.h"
#include "inc/server/src/CatalogInfo.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/PictureEx.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <map>
#include <memory>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Caption and prompt of the upload form; the one-argument constructor passes them on, while the
// share-save form brings its own texts.
constexpr char kUploadTitle[] = "选择云端保存位置";
constexpr char kUploadPrompt[] = "请选择云端保存位置";
constexpr char kCaption[] = "Brindle提示";
constexpr char kListFailedText[] = "云端文件夹获取失败！";
constexpr char kTooDeepText[] = "新建子文件夹最多可以支持10层！";
constexpr char kNameTakenText[] = "文件夹已存在，请重新输入！";
constexpr char kFolderImage[] = "common/folder_close.png";
constexpr char kPanelImage[] = "common/透明bg.png";
constexpr int kPanelLeft = 17;
constexpr int kPanelTop = 62;
constexpr int kPanelWidthCut = 8;
// Columns left off the right side of the panel picture, in the source and the target alike.
constexpr int kDragTop = 1;
constexpr int kDragBottom = 54;
constexpr int kNewFolderWidth = 117;
constexpr int kNewFolderHeight = 25;
// The listing's refusal whose own text is shown rather than the general one.
constexpr int kListTextResult = -10;
// What a name the cloud cannot take ends in; the error table has no text of its own for it.
constexpr int kBadNameResult = 9156;
// How much of a catalog id's end LastIdChars keeps, the same length as each of the three suffixes
// below. The part in front differs between accounts: PutFixedFoldersFirst puts the user id there.
constexpr size_t kIdSuffixChars = 20;
constexpr char kVideosSuffix[] = "00019700101000000044";
constexpr char kPicturesSuffix[] = "00019700101000000043";
constexpr char kDocumentsSuffix[] = "00019700101000000046";

// The choosers whose listing may still answer, by key (GUI thread only): a key is never reused, so an
// answer for a chooser that has gone finds nothing.
std::map<uintptr_t, QPointer<CSelfolderdlg>>& LiveChoosers()
{
    static std::map<uintptr_t, QPointer<CSelfolderdlg>> choosers;
    return choosers;
}
// Counts from 1, so no window gets 0, the value m_key holds before the constructor sets it.
uintptr_t g_nextKey = 1;

// Cuts an id down to its last 20 characters. Blanks around the id are trimmed first, since a
// trailing one would shift the cut by a character; an id shorter than 20 comes back whole.
std::string LastIdChars(const std::string& id)
{
    const QString trimmed = QString::fromLatin1(id.c_str()).trimmed();
    return trimmed.right(static_cast<int>(kIdSuffixChars)).toStdString();
}

// Compares the tail of the id, so the account's root folder is recognised whatever stands in front
// of it.
bool IsRootFolder(const tagGetWholeCatalogRet& node)
{
    return LastIdChars(node.catalogID) == kCloudRootCatalog;
}

QString ErrorText(int code)
{
    return AnsiToQString(GetErrorCodeText(code));
}

} // namespace

CSelfolderdlg::CSelfolderdlg(QWidget* parent)
    : CSelfolderdlg(QString::fromUtf8(kUploadTitle), QString::fromUtf8(kUploadPrompt), parent)
{
}

CSelfolderdlg::CSelfolderdlg(const QString& title, const QString& prompt, QWidget* parent)
    : QDialog(parent), m_strTitle(title), m_strPrompt(prompt)
{
    setObjectName(QStringLiteral("CSelfolderdlg"));
    // The SDK is given this key and not the window's address, so an answer that comes late cannot
    // reach a destroyed window.
    m_key = g_nextKey++;
    LiveChoosers()[m_key] = this;
}

CSelfolderdlg::~CSelfolderdlg()
{
    LiveChoosers().erase(m_key);
}

QString CSelfolderdlg::FolderImage() const
{
    return ImageDir() + QString::fromUtf8(kFolderImage);
}

// Sets up the controls, the tree and the remembered folder, and starts the listing as the last
// step. A false return comes before the listing starts, so no answer is then on its way to a
// half-built window.
bool CSelfolderdlg::Create()
{
    XLOG_FUNC_TRACE("CSelfolderdlg::Create");
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("SelfolderDUI"), this);
    if (!form) {
        TANSY_LOG(LOG_ERROR, "CSelfolderdlg: no form SelfolderDUI");
        return false;
    }
    m_pPrompt = DUIFindControl(form, QStringLiteral("PromptStatic"));
    m_pLoadingPic = DUIFindControl(form, QStringLiteral("LoadingAnimate"));
    m_pLoadingText = DUIFindControl(form, QStringLiteral("LoadingStatic"));
    m_pNewFolderBtn = DUIFindControl(form, QStringLiteral("NewFolderBtn"));
    m_pOKBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    // The skin hands out plain widgets. The cast yields null both for a missing control and for
    // one that is no button, so the test below covers the two cases together.
    auto* newFolder = qobject_cast<QAbstractButton*>(m_pNewFolderBtn);
    auto* ok = qobject_cast<QAbstractButton*>(m_pOKBtn);
    auto* cancel = qobject_cast<QAbstractButton*>(m_pCancelBtn);
    QWidget* treeView = DUIFindControl(form, QStringLiteral("FolderTree"));
    if (!newFolder || !ok || !cancel || !treeView) {
        TANSY_LOG(LOG_ERROR, "CSelfolderdlg: the form lacks its buttons or tree");
        return false;
    }

    SetBkImage(this, QStringLiteral("common/Selfolderdlg_bg.png"));
    AddNewDirButton(newFolder);
    AddButtonA(ok);
    AddButtonB(cancel);
    // Both buttons wait for FillFolderTree to enable them. After a failed listing they stay
    // disabled, as there is no tree to choose from or to add to.
    newFolder->setEnabled(false);
    ok->setEnabled(false);
    CreateCaptionButtons(m_strTitle, true);
    DUISetText(m_pPrompt, m_strPrompt);
    // The form's tree is only a placeholder that the CUITreeCtrlEx replaces; from here on m_pTree
    // is the one to use, not treeView.
    m_pTree = CUITreeCtrlEx::ReplaceInDialog(*this, treeView);
    // The tree edits a new folder's name itself and calls back here for the request to the server,
    // so a true or false from CreateFolder decides whether the folder exists.
    m_pTree->SetCreateFolderCallback([this](std::string parentId, std::string* name, std::string* newId) {
        return CreateFolder(std::move(parentId), name, newId);
    });
    m_pTree->SetFolderImages(FolderImage(), FolderImage());
    m_pTree->SetUnsyncFolderImages(ImageDir() + QStringLiteral("common/folder_unsync_pic.png"),
                                   ImageDir() + QStringLiteral("common/folder_unsync_vedio.png"),
                                   ImageDir() + QStringLiteral("common/folder_unsync_doc.png"));
    // The loading picture and text lie over the tree until the listing has answered.
    m_pLoadingPic->raise();
    m_pLoadingText->raise();
    connect(newFolder, &QAbstractButton::clicked, this, &CSelfolderdlg::OnBnClickedNewFolder);
    connect(ok, &QAbstractButton::clicked, this, &CSelfolderdlg::OnBnClickedBtnok);
    connect(cancel, &QAbstractButton::clicked, this, [this] { done(QDialog::Rejected); });

    // Cleared first, so that without a database no id from before is preselected. The id must be
    // read before the listing is answered, because FillFolderTree expands the tree to it.
    m_strDefaultFolderId.clear();
    if (IDatabase* db = theApp.UIDatabase())
        db->GetConfigValue(STR_DEFAULT_FOLDER, m_strDefaultFolderId);
    newFolder->resize(kNewFolderWidth, kNewFolderHeight);
    CPictureEx::PlayLoading(m_pLoadingPic);
    // Comes last because handling the answer, or a failure to start, uses the tree, the loading
    // controls and the default folder id prepared above.
    Getallfolder();
    return true;
}

// Chooses the single-file mode. m_bMulti decides on OK which of the two upload calls runs, so
// whichever setter was called last wins.
void CSelfolderdlg::SetUploadFile(const std::string& path)
{
    m_strUploadFile = path;
    m_bMulti = false;
}

// Appends to the paths already held, so several calls before OK add up to one upload. The list is
// emptied again on OK and in reject().
void CSelfolderdlg::SetUploadFiles(const std::vector<std::string>& paths)
{
    m_vecUploadFiles.insert(m_vecUploadFiles.end(), paths.begin(), paths.end());
    m_bMulti = true;
}

void CSelfolderdlg::Getallfolder()
{
    tagGetWholeCatalogParam param;
    param.ownerMSISDN = WideToAnsi(g_CurUser.strMobileNum);
    // The key travels through the SDK as the user pointer and comes back in the answer's pUser; it
    // is a number and must never be dereferenced.
    const int started =
        getWholeCatalog(param, reinterpret_cast<void*>(&CSelfolderdlg::GetWholeCatalogCallback),
                        reinterpret_cast<void*>(m_key));
    TANSY_LOG(LOG_INFO, "开始从云端获取文件夹 begin");
    // A listing that could not start never answers: its failure is told as an answer's would be.
    if (started != 0) {
        TANSY_LOG(LOG_ERROR, "getWholeCatalog did not start: %d", started);
        Deliver(m_key, started, nullptr);
    }
}

void CSelfolderdlg::GetWholeCatalogCallback(int result, const tagGetWholeCatalogRet& ret)
{
    TANSY_LOG(LOG_INFO, "选择要保存的文件夹返回：%d", result);
    const std::string text = GetErrorCodeText(result);
    TANSY_LOG(LOG_INFO, "失败错误码：%d, %s", result, text.c_str());
    // The record goes with this call: the GUI thread gets a copy of the whole tree.
    std::shared_ptr<tagGetWholeCatalogRet> copy;
    // A failed listing leaves the copy null, and OnListed takes a null tree as a failure too.
    if (result == 0)
        copy = std::make_shared<tagGetWholeCatalogRet>(ret);
    Deliver(reinterpret_cast<uintptr_t>(ret.pUser), result, std::move(copy));
}

// The table of live choosers is read inside the posted call and not here, because the caller may
// be on the SDK's thread and the table belongs to the GUI thread without a lock.
void CSelfolderdlg::Deliver(uintptr_t key, int result, std::shared_ptr<tagGetWholeCatalogRet> copy)
{
    CGuiCalls::Post([key, result, copy] {
        const auto found = LiveChoosers().find(key);
        // Null when the key has been erased, and also when the QPointer was cleared by the
        // window's destruction.
        CSelfolderdlg* chooser = found == LiveChoosers().end() ? nullptr : found->second.data();
        if (chooser) {
            chooser->OnListed(result, copy.get());
            return;
        }
        // A chooser that has gone is skipped; a failure is still told.
        if (result != 0)
            ShowUIMessageBox(result == kListTextResult ? ErrorText(result)
                                                       : QString::fromUtf8(kListFailedText),
                             QString::fromUtf8(kCaption), UIMB_ONEBUTTON, UIMB_ICONERROR);
    });
}

// The loading picture goes first, whatever the outcome, so that it does not keep playing behind
// the failure box.
void CSelfolderdlg::OnListed(int result, tagGetWholeCatalogRet* root)
{
    StopLoading();
    if (result != 0 || !root) {
        ShowUIMessageBox(result == kListTextResult ? ErrorText(result) : QString::fromUtf8(kListFailedText),
                         QString::fromUtf8(kCaption), UIMB_ONEBUTTON, UIMB_ICONERROR,
                         QString::fromUtf8(kNoMoreTipsText), this);
        return;
    }
    TANSY_LOG(LOG_INFO, "开始加载文件夹");
    // The posted call holds the copy for this one use, so the tree is moved out of it and not
    // copied a second time.
    FillFolderTree(std::move(*root));
    TANSY_LOG(LOG_INFO, "加载文件夹完成");
}

void CSelfolderdlg::StopLoading()
{
    // The control is held as a plain widget, so the cast finds out whether it is a picture that
    // can be stopped; otherwise it is just hidden.
    if (auto* picture = dynamic_cast<CPictureEx*>(m_pLoadingPic))
        picture->Stop();
    DUISetVisible(m_pLoadingPic, false);
    DUISetVisible(m_pLoadingText, false);
}

// Takes the three folders out of the list, then builds a new list with them in front. For example,
// A, documents, B, videos becomes videos, documents, A, B: the missing pictures folder leaves no
// gap, and A and B keep their order.
void CSelfolderdlg::PutFixedFoldersFirst(std::vector<tagGetWholeCatalogRet>& folders,
                                         const std::string& userId)
{
    std::vector<tagGetWholeCatalogRet> fixed[3];
    const char* const order[3] = {kPicturesSuffix, kDocumentsSuffix, kVideosSuffix};
    for (int i = 0; i < 3; ++i) {
        // The whole id must match, user id included, so a folder that merely ends in the same
        // digits is not moved.
        const std::string id = userId + order[i];
        for (auto it = folders.begin(); it != folders.end(); ++it) {
            if (it->catalogID == id) {
                fixed[i].push_back(std::move(*it));
                folders.erase(it);
                // The search must end here, as erase() has made the iterator invalid. At most one
                // folder is taken for each id.
                break;
            }
        }
    }
    std::vector<tagGetWholeCatalogRet> arranged;
    arranged.reserve(folders.size() + 3);
    // Indexes into the order array above, where 0 is pictures, 1 documents and 2 videos; 2, 0, 1
    // therefore puts videos first, then pictures, then documents.
    for (int i : {2, 0, 1})
        for (tagGetWholeCatalogRet& folder : fixed[i])
            arranged.push_back(std::move(folder));
    for (tagGetWholeCatalogRet& folder : folders)
        arranged.push_back(std::move(folder));
    folders = std::move(arranged);
}

void CSelfolderdlg::FillFolderTree(tagGetWholeCatalogRet root)
{
    XLOG_FUNC_TRACE("CSelfolderdlg::FillFolderTree");
    // The account's root folder is one of the listed node's children; a server that lists from the
    // root folder itself hands that folder as the node.
    std::vector<tagGetWholeCatalogRet*> roots;
    // The pointers gathered here point into root, which this function owns by value, and root's
    // own child list is not resized while they are in use if they point to its children.
    if (IsRootFolder(root))
        roots.push_back(&root);
    else
        for (tagGetWholeCatalogRet& child : root.childNodeList)
            if (IsRootFolder(child))
                roots.push_back(&child);
    for (tagGetWholeCatalogRet* folder : roots) {
        // An account without folders adds nothing to the tree, yet the buttons are still enabled
        // below, so a first folder can be made.
        if (folder->childNodeList.empty())
            continue;
        ThirdPartyAasLoginRsp login;
        TANSYI_GetAasRsp(login);
        // The user id is needed to build the full ids of the three fixed folders. The sorting must
        // come before AddFolderNodes, which inserts in list order and takes the list over.
        PutFixedFoldersFirst(folder->childNodeList, login.strUserId);
        // A null parent puts these folders at the top level; the account's root folder itself gets
        // no item in the tree.
        AddFolderNodes(std::move(folder->childNodeList), nullptr);
    }
    // Only possible now that the items exist, since the remembered folder is looked up among them.
    m_pTree->ExpandToItem(m_strDefaultFolderId);
    m_pNewFolderBtn->setEnabled(true);
    m_pOKBtn->setEnabled(true);
}

// Inserts each folder and then its sub-folders beneath it, calling itself once per level. It owns
// its nodes, so the child lists are moved down and large trees are not copied at each level.
void CSelfolderdlg::AddFolderNodes(std::vector<tagGetWholeCatalogRet> nodes, QTreeWidgetItem* parent)
{
    const std::string image = QStringToAnsi(FolderImage());
    for (tagGetWholeCatalogRet& node : nodes) {
        QTreeWidgetItem* item =
            m_pTree->InsertFolderItem(parent, node.catalogID, node.catalogName, image, image);
        if (!node.childNodeList.empty())
            AddFolderNodes(std::move(node.childNodeList), item);
    }
}

int CSelfolderdlg::GetSelectedDepth() const
{
    int depth = 1;
    QTreeWidgetItem* item = m_pTree ? m_pTree->currentItem() : nullptr;
    if (!item)
        return depth;
    // Starts at the parent because the selected item is already counted. An item with two
    // ancestors gives 3; at kMaxDepth the climb stops, since a larger number would change nothing
    // for the caller.
    for (QTreeWidgetItem* node = item->parent(); node && depth < kMaxDepth; node = node->parent())
        ++depth;
    return depth;
}

void CSelfolderdlg::OnBnClickedNewFolder()
{
    // While a name is being typed, another new folder would disturb the edit in progress, so the
    // click is ignored.
    if (!m_pTree || m_pTree->IsEditing())
        return;
    // The new folder would lie one level below the selection. With depth 8 selected, 9 < 10 lets
    // it through; with depth 9, 10 < 10 fails and the message appears.
    if (GetSelectedDepth() + 1 < kMaxDepth) {
        const std::string image = QStringToAnsi(FolderImage());
        m_pTree->InsertNewFolderItem(m_pTree->currentItem(), image, image);
        return;
    }
    ShowUIMessageBox(QString::fromUtf8(kTooDeepText), QString::fromUtf8(kCaption), UIMB_ONEBUTTON,
                     UIMB_ICONERROR, QString::fromUtf8(kNoMoreTipsText), this);
    activateWindow();
}

// On success name and newId take the server's values, as the server may have stored another name
// than the one typed. On refusal or failure both are left untouched and the user is told why.
bool CSelfolderdlg::CreateFolder(std::string parentId, std::string* name, std::string* newId)
{
    XLOG_FUNC_TRACE("CSelfolderdlg::CreateFolder");
    // Stands for a name refused below without a request; a request overwrites it with its own
    // result, so one message box at the end serves both kinds of failure.
    int result = kBadNameResult;
    const QString typed = AnsiToQString(*name);
    // A name the cloud cannot hold, or that could never be synced to a local folder, is refused before
    // any request: a folder made on the server must not be reported as a failure.
    if (HasCloudForbiddenChar(typed) || !FitsLocalNameComponent(typed)) {
        TANSY_LOG(LOG_INFO, "创建文件夹: the name is refused before the request");
    } else {
        tagCreateCatalogParam request;
        request.parentcatalogID = parentId;
        request.newcatalogName = *name;
        request.ownerMSISDN = WideToAnsi(g_CurUser.strMobileNum);
        request.catalogType = "0";
        TANSY_LOG(LOG_INFO, "创建文件夹:%s", parentId.c_str());
        tagCreateCatalogRet made;
        result = SyncMkdir(request, made);
        TANSY_LOG(LOG_INFO, "创建新文件夹返回：%d", result);
        if (result == 0) {
            *newId = made.catalogInfo.catalogID;
            *name = made.catalogInfo.catalogName;
            return true;
        }
    }
    ShowUIMessageBox(ErrorText(result), QStringLiteral("提示"), 0, UIMB_ICONERROR,
                     QString::fromUtf8(kNoMoreTipsText), this);
    return false;
}

// Reached through customEvent when the tree reports that the typed name is already used.
int CSelfolderdlg::OnFolderExists()
{
    ShowUIMessageBox(QString::fromUtf8(kNameTakenText), QString::fromUtf8(kCaption), UIMB_ONEBUTTON,
                     UIMB_ICONWARN, QString::fromUtf8(kNoMoreTipsText), this);
    return 0;
}

void CSelfolderdlg::OnBnClickedBtnok()
{
    XLOG_FUNC_TRACE("CSelfolderdlg::OnBnClickedBtnok");
    if (!m_pTree || m_pTree->IsEditing())
        return;
    QTreeWidgetItem* item = m_pTree->currentItem();
    // Qt keeps the current item apart from the selection, so an item can be current without being
    // highlighted. Both are asked for, so that OK never takes a folder the user does not see as
    // chosen.
    if (!item || !item->isSelected()) {
        TANSY_LOG(LOG_INFO, "没有选中文件夹");
        return;
    }
    std::string path;
    std::string topId;
    m_pTree->GetItemPath(item, path, topId);
    // The choice is stored before the window closes, so whoever reacts to the closing can already
    // read it.
    m_strSelPath = path;
    m_strSelCatalogId = m_pTree->GetItemId(item);
    m_nResult = 0;
    TANSY_LOG(LOG_INFO, "选中要保存的目录下：%s", m_strSelCatalogId.c_str());
    if (IDatabase* db = theApp.UIDatabase()) {
        db->SetConfigValue(STR_DEFAULT_FOLDER, m_strSelCatalogId);
        if (m_bShareSave)
            theApp.ShareChangExist(m_strSelCatalogId);
    }
    // Calls done() and not reject(), which would empty the list of paths needed just below. The
    // dialog code is Rejected as it is for Cancel, so a caller has to go by GetResult(), set to 0
    // above.
    done(QDialog::Rejected);
    if (m_bMulti) {
        if (!m_vecUploadFiles.empty()) {
            // The paths leave the member before the upload starts, so a later OK in this kept
            // window does not send them again. The clear() gives the moved-from vector a definite
            // empty state.
            const std::vector<std::string> paths = std::move(m_vecUploadFiles);
            m_vecUploadFiles.clear();
            theApp.BeginOneClickMultiUpload(paths, m_strSelCatalogId, m_strSelPath);
        }
    } else if (!m_strUploadFile.empty()) {
        theApp.BeginOneClickUpload(m_strUploadFile, 0, m_strSelCatalogId, m_strSelPath);
    }
}

// The paths must go here because SetUploadFiles appends: otherwise those of an abandoned choice
// would join the next upload.
void CSelfolderdlg::reject()
{
    m_vecUploadFiles.clear();
    QDialog::reject();
}

void CSelfolderdlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawBkImage(painter);
    // Drawn over the background at (17, 62), unscaled, since source and target rectangles have the
    // same size. A panel 500 wide would be drawn 492 wide, its last 8 columns left out.
    const QPixmap panel(ImageDir() + QString::fromUtf8(kPanelImage));
    if (!panel.isNull())
        painter.drawPixmap(QRect(kPanelLeft, kPanelTop, panel.width() - kPanelWidthCut, panel.height()),
                           panel, QRect(0, 0, panel.width() - kPanelWidthCut, panel.height()));
}

void CSelfolderdlg::mousePressEvent(QMouseEvent* event)
{
    const int y = event->position().toPoint().y();
    // A press between y 1 and 54, the caption strip, drags the window. The move is handed to the
    // window system, which needs a native window, hence the test of windowHandle().
    if (event->button() == Qt::LeftButton && y >= kDragTop && y <= kDragBottom && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CSelfolderdlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The fixed size is set again at each showing, so a kept window comes back at 539 by 419.
    resize(kWidth, kHeight);
    raise();
}

void CSelfolderdlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (msg && msg->Msg() == WM_TREE_NAME_EXISTS)
        OnFolderExists();
}
