// CUIWndBase: the look of the plain dialogs, those whose content is ordinary widgets rather than a skin
// form: a window cut to a shape with bevelled corners, a background picture with a white caption on it,
// image buttons made of the dialog's own buttons, and close and minimise buttons in the caption. A dialog
// derives from its Qt dialog class first and from this second, names itself with SetBkImage while it
// initialises, attaches its buttons, and calls DrawBkImage from its paintEvent. Pictures come from the
// "images/" folder beside the program. GUI thread only.
#pragma once

#include "skin/UIButtonEx.h"

#include <QFont>
#include <QPointer>
#include <QPushButton> // the caption buttons' accessors below need the whole class
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QAbstractButton;
class QPainter;
class QWidget;

class CUIWndBase
{
public:
    // At most this many of the button table's entries are ever used.
    static constexpr int kMaxButtons = 11;

    CUIWndBase();
    virtual ~CUIWndBase();
    CUIWndBase(const CUIWndBase&) = delete;
    CUIWndBase& operator=(const CUIWndBase&) = delete;

    // The window this base paints, and its background picture relative to the image folder. The window
    // gets its shape (top corners cut by 4 pixels, bottom ones by 7) and loses the system frame.
    void SetBkImage(QWidget* wnd, const QString& file);
    // Paints the light inner fill and, when the picture exists, the picture and the caption.
    void DrawBkImage(QPainter& painter);
    // Attaches a dialog button as an image button with light (A) or dark (B) text: its index in the
    // button table (0 for the first), 1 when the button is already attached, -1 when the table is full.
    int AddButtonA(QAbstractButton* button);
    int AddButtonB(QAbstractButton* button);
    // The "new folder" image button; nothing when already attached or the table is full.
    void AddNewDirButton(QAbstractButton* button);
    // Creates the close (and with minimize the minimise) caption button once; every call stores the
    // caption and makes it the window's title.
    void CreateCaptionButtons(const QString& caption, bool minimize, bool showClose = true);

    const QString& ImageDir() const { return m_strImageDir; }
    QPushButton* CloseButton() const { return m_pCloseBtn; }
    QPushButton* MinimizeButton() const { return m_pMinBtn; }

private:
    CUIButtonEx* Attach(QAbstractButton* button);
    QString Image(const char* name) const;

    QString m_strImageDir;
    QString m_strBkImage;
    bool m_bBkImageExists = true;
    QPointer<QWidget> m_pWnd;
    QString m_strCaption;
    QFont m_captionFont;
    std::vector<const QAbstractButton*> m_attached;
    int m_nButtonCount = -1;
    std::array<CUIButtonEx, 20> m_buttons;
    QPointer<QPushButton> m_pCloseBtn;
    QPointer<QPushButton> m_pMinBtn;
    std::unique_ptr<CUIButtonEx> m_pCloseImage;
    std::unique_ptr<CUIButtonEx> m_pMinImage;
};
