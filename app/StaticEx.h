// CStaticEx: the label of the plain dialogs. It paints its text in its own font height and colours (on
// its background colour unless transparent), or a picture file in the picture's own size, or the whole
// control as a background picture; with check pictures it is a check mark before the text that toggles
// on every click. The fields are the owner's to set before the control shows. GUI thread only.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class CStaticEx : public QLabel
{
public:
    explicit CStaticEx(QWidget* parent = nullptr) : QLabel(parent) {}

    // Full paths of the checked and unchecked pictures, and whether the control is a check mark.
    void SetCheckImages(const QString& checked, const QString& unchecked, bool use);
    bool IsChecked() const { return m_bChecked; }
    void SetChecked(bool checked);
    // Where the text begins: after the check picture and two pixels, else at the left edge.
    int TextLeft() const;

    QColor m_textColor{0, 0, 0};
    QColor m_bkColor{0xF3, 0xF3, 0xF3};
    int m_nFontHeight = 20;
    bool m_bTransparent = false;
    bool m_bUnderline = false;
    // Draw the bitmap file in its own size (the control takes that size).
    bool m_bBitmapMode = false;
    QString m_strBitmapFile;
    // When set, the control is this picture at its origin, in its own size.
    QString m_strBkImage;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_strChecked;
    QString m_strUnchecked;
    bool m_bUseCheckImages = false;
    bool m_bChecked = false;
};
