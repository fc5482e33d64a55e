// CDUIIconText: the skin's icon-and-text control, an icon beside a text that wraps, both centred
// vertically; the message box shows its icon and message in one. Forms name it as a custom widget;
// DUISetText and DUISetImage drive it as they drive a label.
#pragma once

#include <QWidget>

class QLabel;

class CDUIIconText : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit CDUIIconText(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // A null picture removes the icon; the text then takes the whole width.
    void SetIcon(const QPixmap& icon);
    const QLabel* IconLabel() const { return m_pIcon; }
    const QLabel* TextLabel() const { return m_pText; }

private:
    QLabel* m_pIcon;
    QLabel* m_pText;
};
