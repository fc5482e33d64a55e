// The upload job's result window (UploadRetDlg.h).
#include "vdrive/UploadRetDlg.h"

#include "Public/inc/Untils/ErrorCodeText.h"
#include "Logger/XLog.h"
#include "platform/core/Event.h"
#include "platform/core/TextCodec.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QThread>

namespace uploadret {

// The literals in this file are UTF-8 while the window's texts are in the system code page, so
// each literal passes through here before it is joined to a path.
std::string Ansi(const char* utf8)
{
    return plat::TextCodec::Utf8ToAnsi(utf8);
}

QString FromAnsi(const std::string& text)
{
    return QString::fromStdString(plat::TextCodec::AnsiToUtf8(text));
}

// Codes whose reason the summary repeats: depth at its maximum, name exists, space full (also as the
// last digits of a longer code), and a forbidden word.
bool IsSummaryReason(int code)
{
    // The remainder catches longer codes: 19403 % 10000 = 9403 matches. The forbidden-word code
    // below matches only exactly, so 19470 does not.
    for (const int known : {9403, 9405, 9424})
        if (code == known || code % 10000 == known)
            return true;
    return code == 9470;
}

} // namespace uploadret

using uploadret::Ansi;

CUploadRetDlg::CUploadRetDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CUploadRetDlg"));
}

// Copies the three texts into the widgets, so the setters must have run before. The form's widgets
// are found by object name, and a single missing one makes it return false before anything is laid
// out.
bool CUploadRetDlg::OnInitDialog()
{
    XLOG_FUNC_TRACE("CUploadRetDlg::OnInitDialog");
    m_pForm = DUICreateForm(CurrentSkin(), QStringLiteral("VDUploadRetDUI"), this);
    if (!m_pForm)
        return false;
    auto* icon = m_pForm->findChild<QLabel*>(QStringLiteral("RetIcon"));
    auto* summary = m_pForm->findChild<QLabel*>(QStringLiteral("UploadRet"));
    auto* hint = m_pForm->findChild<QLabel*>(QStringLiteral("TipsToDetail"));
    auto* detailBtn = m_pForm->findChild<QPushButton*>(QStringLiteral("BtnDetail"));
    auto* okBtn = m_pForm->findChild<QPushButton*>(QStringLiteral("BtnOk"));
    auto* details = m_pForm->findChild<QPlainTextEdit*>(QStringLiteral("Detail"));
    if (!icon || !summary || !hint || !detailBtn || !okBtn || !details)
        return false;
    icon->setGeometry(40, 19, 16, 16);
    summary->setGeometry(69, 20, 406, 74);
    hint->setGeometry(69, 94, 163, 16);
    detailBtn->setGeometry(264, 110, 92, 27);
    okBtn->setGeometry(375, 110, 92, 27);
    details->setGeometry(20, 160, 453, 182);
    // The form is laid out once at full height and the window starts at the small one, cutting off
    // what lies below. Showing the details therefore only changes the window's height and moves no
    // widget.
    m_pForm->resize(kWidth, m_nFullHeight);
    setGeometry(515, 292, kWidth, m_nSmallHeight);
    setFixedSize(kWidth, m_nSmallHeight);
    QFont bold = summary->font();
    bold.setBold(true);
    summary->setFont(bold);
    summary->setWordWrap(true);
    setWindowTitle(uploadret::FromAnsi(m_strTitle));
    summary->setText(uploadret::FromAnsi(m_strSmallShow));
    details->setPlainText(uploadret::FromAnsi(m_strFullDail));
    details->setReadOnly(true);
    icon->setText({});
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    hint->setText(QStringLiteral("请点击\"详请\"查看原因。"));
    okBtn->setDefault(true);
    // Ends exec() in RunRetDlg, which lets a waiting caller go on.
    connect(okBtn, &QPushButton::clicked, this, [this] { done(0); });
    connect(detailBtn, &QPushButton::clicked, this, &CUploadRetDlg::OnBnClickedBtnDetail);
    return true;
}

void CUploadRetDlg::OnBnClickedBtnDetail()
{
    m_bShowDetail = !m_bShowDetail;
    const QRect frame = geometry();
    const int height = m_bShowDetail ? m_nFullHeight : m_nSmallHeight;
    // The fixed size is changed first, because setGeometry is bound by the current minimum and
    // maximum: going from 186 to 400 would otherwise be held at 186. The top left corner stays
    // where the user put the window.
    setFixedSize(frame.width(), height);
    setGeometry(frame.x(), frame.y(), frame.width(), height);
}

// Overwrites both output texts and adds to them as it goes, so after a false return they hold
// unfinished text and must not be shown. Paths are joined unconverted and have to be in the system
// code page already.
bool BuildUploadRetTexts(const std::vector<UploadResultItem>& results, int emptyCount,
                         const std::vector<std::string>& emptyFiles, int sameNameCount,
                         const std::vector<std::string>& sameNameDirs, std::string& summary, std::string& details)
{
    summary = Ansi("上传完成, ");
    details = Ansi("上传失败详情:\r\n");
    if (emptyCount != 0) {
        summary += Ansi("不能上传空文件，有") + std::to_string(emptyCount) + Ansi("个空文件没有上传。\r\n\r\n");
        for (const std::string& path : emptyFiles)
            details += Ansi("空文件: ") + path + "\r\n";
    }
    if (sameNameCount != 0) {
        summary += Ansi("不能上传同名文件夹，有") + std::to_string(sameNameCount) +
                   Ansi("个同名文件夹没有上传。\r\n\r\n");
        for (const std::string& path : sameNameDirs)
            details += Ansi("同名文件夹:") + path + "\r\n";
    }
    summary += Ansi("共有");
    std::string reason;
    int failed = 0;
    for (const UploadResultItem& item : results) {
        if (item.errorCode == 0)
            continue;
        // Every code but 0 counts as failed, including the -1 of a folder that was not attempted.
        ++failed;
        details += Ansi(item.isFolder ? "文件夹: " : "文件: ") + item.localPath;
        // The over-size code is set locally and has its own text here. Code 1 gets no reason, and
        // all others, -1 included, take theirs from GetErrorCodeText.
        if (item.errorCode == kUploadOverSizeCode)
            details += Ansi(" （原因：超过4G文件)");
        else if (item.errorCode != 1)
            details += Ansi(" （原因：") + Ansi(GetErrorCodeText(item.errorCode).c_str()) + ")";
        details += "\r\n";
        // A later match replaces an earlier one: after codes 9403 and 9424 the summary ends with
        // the reason for 9424 only.
        if (uploadret::IsSummaryReason(item.errorCode))
            reason = Ansi(GetErrorCodeText(item.errorCode).c_str()) + Ansi("！");
    }
    if (failed == 0 && emptyCount == 0 && sameNameCount == 0)
        return false;
    // The total joins all three sources: 2 failed items, 1 empty file and no refused folder give
    // 3.
    summary += std::to_string(failed + emptyCount + sameNameCount) + Ansi("个文件(文件夹)上传失败！") + reason;
    return true;
}

void ShowUploadTaskDlg(const std::vector<UploadResultItem>& results, int emptyCount,
                       const std::vector<std::string>& emptyFiles, int sameNameCount,
                       const std::vector<std::string>& sameNameDirs)
{
    XLOG_FUNC_TRACE("ShowUploadTaskDlg");
    std::string summary;
    std::string details;
    if (!BuildUploadRetTexts(results, emptyCount, emptyFiles, sameNameCount, sameNameDirs, summary, details))
        return;
    RunRetDlg(Ansi("上传结果"), summary, details);
}

void RunRetDlg(const std::string& title, const std::string& summary, const std::string& details)
{
    // The dialog is created, filled and run inside this closure, so the widget lives wholly on the
    // GUI thread, as Qt requires.
    auto run = [title, summary, details] {
        CUploadRetDlg dlg;
        dlg.SetTitle(title);
        dlg.SetSmallShow(summary);
        dlg.SetFullDail(details);
        if (dlg.OnInitDialog())
            dlg.exec();
    };
    // The GUI thread must run the window directly: if it posted the call and then waited, it would
    // block the very loop that has to carry the call out.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        run();
        return;
    }
    // The closure shares ownership of the event, so the event outlives Set() even when the waiting
    // thread wakes and returns first.
    auto closed = std::make_shared<plat::Event>(true, false);
    CGuiCalls::Post([run, closed] {
        run();
        // Set even when OnInitDialog failed and no window appeared, since the caller would
        // otherwise wait for ever.
        closed->Set();
    });
    closed->Wait();
}
