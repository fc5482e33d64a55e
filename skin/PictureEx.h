// CPictureEx: a picture control that plays animated GIF pictures (the loading animation of several
// windows) and shows any other picture still. A GIF is split into its frames, each decoded on its own;
// playing renders one frame after the other into an off-screen picture of the GIF's logical size, each
// after the frame before it has shown for its delay, and repeats without end. Everything, rendering
// and the frame timer included, runs on the GUI thread, which also paints from the off-screen picture.
//
//   picture.Load(imageDir + "common/LoadingImg.gif");
//   picture.SetBkColor(QColor(0xFF, 0xFF, 0xFF));
//   picture.Draw();
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <vector>

class CPictureEx : public QWidget
{
public:
    // A frame's delay when its GIF gives none.
    static constexpr int kNoDelay = -1;

    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;

    // Reads and loads the file; false when it cannot be read or decoded.
    bool Load(const QString& path);
    // Loads GIF data (split into frames) or any other picture; unloads what was loaded first. The
    // control takes the picture's logical size.
    bool Load(const QByteArray& data);
    // Starts playing a GIF of several frames (false), or draws the still picture (true); false when
    // nothing is loaded.
    bool Draw();
    // The colour the animation clears to; also fills the off-screen picture (once something is loaded).
    void SetBkColor(const QColor& color);
    void Stop();
    void UnLoad();

    // Plays the program's "loading" animation (images/common/LoadingImg.gif) on white in control,
    // when it is a picture control.
    static void PlayLoading(QWidget* control);

    // How long a frame with this delay (hundredths of a second, or kNoDelay) shows, in milliseconds:
    // delays below 5 and none show 100 ms.
    static int DelayToInterval(int delay);
    // The interval of a loaded frame; 0 when there is no such frame.
    int FrameInterval(int frame) const;
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int CurrentFrame() const { return m_nCurrentFrame; }
    bool IsGIF() const { return m_bIsGIF; }
    bool IsPlaying() const { return m_bPlaying; }
    QSize LogicalSize() const { return m_logicalSize; }
    // What the control shows.
    const QImage& Screen() const { return m_screen; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct tagFrame
    {
        QImage image;
        QPoint offset;
        QSize size;
        int delay = kNoDelay;
        int disposal = 0;
    };

    bool LoadGif(const QByteArray& data);
    bool LoadStill(const QByteArray& data);
    void Prepare();
    void RenderFrame();
    void DisposeFrame();
    void NextFrame();

    std::vector<tagFrame> m_frames;
    QImage m_still;
    QSize m_logicalSize;
    bool m_bIsGIF = false;
    bool m_bPrepared = false;
    QImage m_screen;
    // The area under a restore-previous frame, kept while that frame shows.
    QImage m_saved;
    QColor m_bkColor{0xFF, 0xFF, 0xFF};
    int m_nCurrentFrame = 0;
    bool m_bPlaying = false;
    QTimer m_timer;
};
