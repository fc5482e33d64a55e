// CMyStaticWnd: the installer's picture window. It shows its pictures in turn, each stretched to the
// window, and cross-fades from one to the next in 20 steps (levels 95 down to 0), each step followed by
// the fade step delay; the new picture then stays for the display time. The slideshow is a timer of
// the GUI thread, so the pictures, the frame and the path list are only ever touched there.
#pragma once

#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <vector>

class CMyStaticWnd : public QWidget
{
    Q_OBJECT

public:
    // What the slideshow does next: the stage of a picture change it is in.
    enum class Request
    {
        Advance, // pick the next picture and start its fade
        Fade,    // one fade step
        Hold,    // the picture stays for the display time
        Idle,    // fewer than two pictures: look again in 100 ms
    };
    static constexpr int kIdleMs = 100;
    static constexpr int kFadeStep = 5;

    explicit CMyStaticWnd(QWidget* parent);

    void SetTimes(int displayMs, int fadeStepDelayMs);
    // Kept as given: file names are case-sensitive here. The next paint decodes again.
    void AddPicPath(const QString& path);

    // Carries out one request; returns the one that follows and sets how long to wait before it.
    Request Step(Request request, int& waitMs);
    // Decodes the pictures for the window's size when the size or the list changed since last time.
    void EnsureLayout();

    // frame = (level * frame + (100 - level) * picture) / 100, byte by byte, truncating; nothing when
    // the two differ in size or format.
    static void Blend(QImage& frame, const QImage& picture, int level);

    const QImage& Frame() const { return m_frame; }
    int DecodedCount() const { return static_cast<int>(m_decoded.size()); }
    int CurrentIndex() const { return m_index; }
    int FadeLevel() const { return m_level; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RunSlideshow();

    QStringList m_paths;
    std::vector<QImage> m_decoded;
    // Paths that did not decode at the last layout: not tried again until the size or list changes.
    int m_failed = 0;
    QSize m_layoutSize;
    QImage m_frame;
    int m_index = 0;
    int m_level = 0;
    int m_displayMs = 3000;
    int m_fadeStepDelayMs = 0;
    Request m_next = Request::Advance;
    QTimer m_slideshow;
};
