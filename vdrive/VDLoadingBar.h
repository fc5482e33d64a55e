// CVDLoadingBar: the strip over the cloud view's list that says the view waits for the cloud: a 32 x 32
// animation of six frames and the text "正在获取云端文件信息,请稍候......", 260 x 32, drawn off screen
// and shown in one copy. While shown, its timer (id 1024, 100 ms) moves on one frame per tick.
#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QWidget>

#include <array>

class CVDLoadingBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTimerId = 1024;
    static constexpr int kPeriodMs = 100;
    static constexpr int kFrames = 6;
    static constexpr int kWidth = 260;
    static constexpr int kHeight = 32;

    explicit CVDLoadingBar(QWidget* parent);

    // Starts the animation and shows the bar / stops it and hides the bar.
    void Start();
    void Stop();
    bool IsAnimating() const { return m_timer.isActive(); }
    int Frame() const { return m_frame; }
    // One tick of a timer: the frame moves on only for kTimerId.
    void Tick(int timerId);
    // The picture of a frame (frame 0: resource 249, frames 1 to 5: 250 to 254).
    QImage FrameImage(int frame) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer m_timer;
    int m_frame = 0;
    std::array<QImage, kFrames> m_images;
};
