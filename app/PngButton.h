// CPngButton: a picture button: its normal picture, the hot one while the mouse is over it and the
// pressed one while it is held down, each stretched over the button. Attached to a button the window
// already has; the button's clicks reach the window as before. GUI thread only.
#pragma once

#include <QObject>
#include <QPixmap>

class QAbstractButton;

class CPngButton : public QObject
{
public:
    enum Look
    {
        LookNormal = 0,
        LookHot = 1,
        LookPressed = 2,
    };

    CPngButton() = default;

    void Attach(QAbstractButton* button);
    void SetImages(const QPixmap& normal, const QPixmap& hot, const QPixmap& pressed);
    Look CurrentLook() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* m_pButton = nullptr;
    QPixmap m_images[3];
    bool m_bHot = false;
};
