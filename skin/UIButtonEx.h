// CUIButtonEx: the image button of the plain (not skin-drawn) dialogs. Attached to a button the dialog
// already has, it paints that button itself: one of four pictures (normal, hot, pressed, disabled)
// stretched over it and the text in the colour of the state; a latching button keeps the pressed look
// once clicked; a click action can close or minimise the window the button sits in. It changes nothing
// of the button's own behaviour: clicks still reach the dialog. CUIWndBase attaches these.
// GUI thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <array>

class QAbstractButton;

class CUIButtonEx : public QObject
{
public:
    enum State
    {
        StateNormal = 0,
        StateHot = 1,
        StatePressed = 2,
        StateDisabled = 3,
    };
    enum ClickAction
    {
        ActionMinimize = 0,
        ActionClose = 2,
        ActionNone = 3,
    };

    CUIButtonEx() = default;

    // Paints the button from now on (until the button or this object goes); the button's text stays
    // the text unless SetText changes it.
    void Attach(QAbstractButton* button);
    // Full paths of the four pictures (an empty disabled one means the normal one), the click action
    // and whether a click latches the pressed look.
    void SetImages(const QString& normal, const QString& hot, const QString& pressed, const QString& disabled,
                   int clickAction = ActionNone, bool latch = false);
    // textTop 0 centres the text both ways; otherwise it is the text's top, centred across.
    void SetText(const QString& text, int textTop = 0);

    State DrawState() const;
    QAbstractButton* Button() const { return m_pButton; }

    // Text colours per state, the font's pixel height and face.
    std::array<QColor, 4> m_textColors{QColor(0x07, 0x07, 0x07), QColor(0x07, 0x07, 0x07),
                                       QColor(0x07, 0x07, 0x07), QColor(0x07, 0x07, 0x07)};
    int m_nFontHeight = 18;
    QString m_strFontFace = QStringLiteral("微软雅黑");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Paint();

    QAbstractButton* m_pButton = nullptr;
    std::array<QPixmap, 4> m_images;
    bool m_bImageMode = false;
    bool m_bLatch = false;
    bool m_bLatched = false;
    bool m_bHot = false;
    int m_nClickAction = ActionNone;
    QString m_strText;
    int m_nTextTop = 0;
};
