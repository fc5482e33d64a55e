// MsgBoxCal: the calendar and upgrade message box, a skinned box richer than ShowUIMessageBox's: a state
// picture, caption and text, up to two buttons whose labels and results the style flags choose, and a
// "do not show again" check box whose state is kept as the calendar-sync tip setting (CAL_SYN_TIPS in
// the calendar database, through the writer the program sets) or, for the upgrade notices, as
// UPDATE_VERSION_TIPS in the upgrader's "Update.ini". Built from the skin form "MessageboxCalDUI" of the
// skin it is given, else of the process's skin. GUI thread only.
//
// In use: 0x3801 new-version notice (update picture, "确定" only, no check box), 0x7003 upgrade prompt
// ("升级" and "取消", check box "不再提醒"), 0x0021 calendar notice (warning picture, OK only, check box
// "下次不再提示").
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>

#include <string>

namespace MsgBoxCal {

enum : unsigned
{
    MBC_OK = 0x0001,      // OK reads "确定"
    MBC_CANCEL = 0x0002,  // Cancel shown, "取消"
    MBC_RETRY = 0x0004,   // OK reads "重试" and answers 4
    MBC_ICONASK = 0x0010, // pictures: question, warning, error
    MBC_ICONWARN = 0x0020,
    MBC_ICONERROR = 0x0040,
    MBC_YES = 0x0080,        // OK reads "是" and answers 6
    MBC_NO = 0x0100,         // Cancel shown, "否"; Cancel and Close answer 7
    MBC_CONTINUE = 0x0200,   // OK reads "继续" and answers 11
    MBC_NOICON = 0x0400,     // no picture, the text centred
    MBC_NOCHECK = 0x0800,    // no check box, nothing stored
    MBC_UPDATETIPS = 0x1000, // check box "不再提示我"; its state goes to UPDATE_VERSION_TIPS
    MBC_ICONUPDATE = 0x2000, // picture: update
    MBC_UPGRADE = 0x4000,    // upgrade prompt: "升级", "取消", check box "不再提醒"
};

class CDlgMessageBoxCal : public QDialog
{
    Q_OBJECT

public:
    CDlgMessageBoxCal(QWidget* parent, QString text, QString caption, unsigned flags,
                      ISkinObjResBase* skin = nullptr);

    // Builds the form and runs the box; -1 without a skin.
    int DoModal();

protected:
    void customEvent(QEvent* event) override;
    void reject() override;

private:
    bool OnCreate();
    void ApplyLabels();
    void OnInitDialog();
    void LayoutWindow();
    // The close and Cancel buttons, and the OK button.
    void OnCancel();
    void OnOK();
    bool HasTwoButtons() const;
    // Where the check box's state is kept: the upgrade notices' file or the calendar database.
    void StoreCheckState();

    QString m_strText;
    QString m_strCaption;
    unsigned m_nFlags;
    ISkinObjResBase* m_pSkin;
    int m_nResult = 0;
    IUIFormObj* m_pForm = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pCheckBox = nullptr;
    IDUIStatic* m_pStateLogo = nullptr;
    IDUIStatic* m_pTipsStatic = nullptr;
    IDUIStatic* m_pCaption = nullptr;
};

// Shows the box modally over the active window and gives its answer: 1 OK, 2 Cancel or Close, or the
// answer a flag chose (4 retry, 6 yes, 7 no, 11 continue); -1 when it could not be made. skin: the
// package to draw from; null for the process's skin.
int DoMessageBoxCal(const QString& text, const QString& caption, unsigned flags, ISkinObjResBase* skin = nullptr);

// Where a calendar box keeps its check box's state ("1" or "0"): the calendar database is the engine's,
// so the program that has one sets the writer at start. Without a writer the state is not kept, as when
// no calendar database is open.
using CalSynTipsWriter = void (*)(const std::string& value);
void SetCalSynTipsWriter(CalSynTipsWriter writer);

// "Update.ini" of the upgrader's work folder ("Upgrade/temp" in the user's settings folder).
std::string UpdateIniPath();

} // namespace MsgBoxCal
