// CUIMessageBox and ShowUIMessageBox: the one modal skinned message box of the program, for every
// question, warning, error and notice. Built from the skin form "UIMessageBoxDUI": an icon beside the
// message, OK alone, OK and Cancel, or "安装" and Cancel, and an optional check box line.
//
// Button flags (third argument): 0x1 one button (OK takes Cancel's place); 0x800 OK reads "安装" (no
// check box then); 0x1000 / 0x2000 the check box is shown checked / unchecked with the check text, and
// Cancel is hidden; anything else OK and Cancel. Icon flags (fourth), first match wins: 0x20 warning,
// 0x08 done, 0x10 question, 0x40 error; none, no icon.
//
// Result: 1 OK (or "安装"), 2 Cancel, the close button or Escape, -1 when the box could not be made (no
// skin). When the check box was shown and the caller asks, its final state is reported as well. The box
// is drawn from the skin it is given, else from the process's skin (CurrentSkin).
// GUI thread only; the call blocks in a modal loop until the box closes.
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>

enum : unsigned
{
    UIMB_ONEBUTTON = 0x1,
    UIMB_INSTALL = 0x800,
    UIMB_CHECKED = 0x1000,
    UIMB_UNCHECKED = 0x2000,
};

enum : unsigned
{
    UIMB_ICONDONE = 0x08,
    UIMB_ICONASK = 0x10,
    UIMB_ICONWARN = 0x20,
    UIMB_ICONERROR = 0x40,
};

// The check text callers pass; shown only with UIMB_CHECKED or UIMB_UNCHECKED.
inline constexpr char kNoMoreTipsText[] = "下次不再提示";

class CUIMessageBox : public QDialog
{
    Q_OBJECT

public:
    CUIMessageBox(QWidget* parent, QString text, QString caption, unsigned buttons, unsigned icons,
                  QString checkText, ISkinObjResBase* skin = nullptr);

    // Builds the form and runs the box: the result as ShowUIMessageBox gives it.
    int DoModal();
    // Whether the check box is shown and ticked (0 when it is not shown).
    int GetCheckState() const;
    bool IsCheckShown() const { return m_bCheckShown; }

protected:
    void customEvent(QEvent* event) override;
    void reject() override;

private:
    bool OnCreate();
    void OnInitDialog();
    const QPixmap* IconImage() const;

    QString m_strText;
    QString m_strCaption;
    QString m_strCheckText;
    ISkinObjResBase* m_pSkin;
    unsigned m_nButtons;
    unsigned m_nIcons;
    bool m_bCheckShown = false;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pCaption = nullptr;
    IDUIStatic* m_pBtnContentAndIcon = nullptr;
    IDUIStatic* m_pCheckMsg = nullptr;
    const QPixmap* m_pWarnImage = nullptr;
    const QPixmap* m_pErrImage = nullptr;
    const QPixmap* m_pAskImage = nullptr;
    const QPixmap* m_pSuccessImage = nullptr;
};

// parent: the window the box belongs to (disabled while it runs); null or a window that is gone, and
// the box is centred on the screen and brought to the front. checked: when not null and the check box
// was shown, receives its final state. skin: the package to draw from; null for the process's skin.
int ShowUIMessageBox(const QString& text, const QString& caption, unsigned buttons, unsigned icons,
                     const QString& checkText = QString::fromUtf8(kNoMoreTipsText), QWidget* parent = nullptr,
                     bool* checked = nullptr, ISkinObjResBase* skin = nullptr);
