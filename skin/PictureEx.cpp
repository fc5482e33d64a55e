// The animated picture control (PictureEx.h).
#include "skin/PictureEx.h"

#include "platform/core/Folders.h"

#include <QFile>
#include <QPainter>

#include <optional>

namespace {

constexpr int kHeaderSize = 6;
constexpr int kScreenDescriptorSize = 7;
constexpr int kImageDescriptorSize = 10;
constexpr unsigned char kExtension = 0x21;
constexpr unsigned char kImage = 0x2C;
constexpr unsigned char kTrailer = 0x3B;
constexpr unsigned char kGraphicControl = 0xF9;
constexpr unsigned char kPlainText = 0x01;
constexpr int kShortestDelay = 5;
constexpr int kDefaultInterval = 100;

enum Disposal
{
    RestoreBackground = 2,
    RestorePrevious = 3,
};

// One graphic block of a GIF: the bytes from its graphic control extension (or its image, without
// one) to the end of its image data; a plain-text block has no image.
struct tagGraphicBlock
{
    int begin = 0;
    int end = 0;
    bool image = false;
    int delay = CPictureEx::kNoDelay;
    int disposal = 0;
    QPoint offset;
    QSize size;
};

tagGraphicBlock BlockAt(int begin)
{
    tagGraphicBlock block;
    block.begin = begin;
    return block;
}

class CGifReader
{
public:
    explicit CGifReader(const QByteArray& data) : m_data(data) {}

    // The bytes before the first block (header, screen descriptor, global colour table); 0 when the
    // data is not a GIF.
    int Prologue() const
    {
        if (m_data.size() < kHeaderSize + kScreenDescriptorSize || !m_data.startsWith("GIF"))
            return 0;
        const unsigned char packed = Byte(10);
        const int table = (packed & 0x80) ? 3 * (2 << (packed & 0x07)) : 0;
        const int prologue = kHeaderSize + kScreenDescriptorSize + table;
        return prologue <= m_data.size() ? prologue : 0;
    }

    QSize ScreenSize() const { return QSize(Word(6), Word(8)); }

    // The graphic blocks up to the trailer, an unknown block or the end of the data.
    std::vector<tagGraphicBlock> Blocks() const
    {
        std::vector<tagGraphicBlock> blocks;
        int at = Prologue();
        std::optional<tagGraphicBlock> pending;
        while (at > 0 && at < m_data.size()) {
            const unsigned char introducer = Byte(at);
            if (introducer == kImage) {
                const std::optional<int> end = ImageEnd(at);
                if (!end)
                    break;
                tagGraphicBlock block = pending.value_or(BlockAt(at));
                block.image = true;
                block.offset = QPoint(Word(at + 1), Word(at + 3));
                block.size = QSize(Word(at + 5), Word(at + 7));
                block.end = *end;
                blocks.push_back(block);
                pending.reset();
                at = *end;
            } else if (introducer == kExtension && at + 1 < m_data.size()) {
                const unsigned char label = Byte(at + 1);
                const std::optional<int> end = SubBlocksEnd(at + 2);
                if (!end)
                    break;
                if (label == kGraphicControl && at + 6 < m_data.size()) {
                    pending = BlockAt(at);
                    pending->disposal = (Byte(at + 3) >> 2) & 0x07;
                    pending->delay = Word(at + 4);
                } else if (label == kPlainText) {
                    tagGraphicBlock block = pending.value_or(BlockAt(at));
                    block.end = *end;
                    blocks.push_back(block);
                    pending.reset();
                }
                at = *end;
            } else {
                break; // the trailer or a block this reader does not know
            }
        }
        return blocks;
    }

    // A GIF of its own: this file's prologue, the block, the trailer.
    QByteArray StandAlone(const tagGraphicBlock& block) const
    {
        QByteArray gif = m_data.left(Prologue());
        gif += m_data.mid(block.begin, block.end - block.begin);
        gif += static_cast<char>(kTrailer);
        return gif;
    }

private:
    unsigned char Byte(int at) const { return static_cast<unsigned char>(m_data.at(at)); }
    int Word(int at) const { return at + 1 < m_data.size() ? Byte(at) | (Byte(at + 1) << 8) : 0; }

    // The first byte after a run of sub-blocks starting at `at` (ended by an empty one).
    std::optional<int> SubBlocksEnd(int at) const
    {
        while (at < m_data.size()) {
            const int length = Byte(at);
            at += 1 + length;
            if (length == 0)
                return at;
        }
        return std::nullopt;
    }

    std::optional<int> ImageEnd(int at) const
    {
        if (at + kImageDescriptorSize >= m_data.size())
            return std::nullopt;
        const unsigned char packed = Byte(at + 9);
        const int table = (packed & 0x80) ? 3 * (2 << (packed & 0x07)) : 0;
        // The descriptor, the local colour table, the LZW code size, then the data's sub-blocks.
        return SubBlocksEnd(at + kImageDescriptorSize + table + 1);
    }

    const QByteArray& m_data;
};

} // namespace

CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CPictureEx::NextFrame);
}

CPictureEx::~CPictureEx()
{
    UnLoad();
}

bool CPictureEx::Load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return Load(file.readAll());
}

bool CPictureEx::Load(const QByteArray& data)
{
    UnLoad();
    if (!data.startsWith("GIF"))
        return LoadStill(data);
    return LoadGif(data);
}

bool CPictureEx::LoadStill(const QByteArray& data)
{
    m_still = QImage::fromData(data);
    if (m_still.isNull())
        return false;
    m_logicalSize = m_still.size();
    Prepare();
    return true;
}

bool CPictureEx::LoadGif(const QByteArray& data)
{
    const CGifReader reader(data);
    const std::vector<tagGraphicBlock> blocks = reader.Blocks();
    if (blocks.empty())
        return false;
    m_bIsGIF = true;
    if (blocks.size() == 1)
        return LoadStill(data);
    m_logicalSize = reader.ScreenSize();
    for (const tagGraphicBlock& block : blocks) {
        if (!block.image)
            continue;
        QImage image = QImage::fromData(reader.StandAlone(block), "GIF");
        if (image.isNull())
            continue;
        // The decoder paints the frame onto a canvas of the screen's size: keep the frame's own area.
        const QRect area(block.offset, block.size);
        if (image.size() != block.size)
            image = image.copy(area);
        m_frames.push_back({image.convertToFormat(QImage::Format_ARGB32_Premultiplied), block.offset,
                            block.size, block.delay, block.disposal});
    }
    if (m_frames.empty())
        return false;
    Prepare();
    return true;
}

// The control takes the logical size; the off-screen picture starts in the system's colours.
void CPictureEx::Prepare()
{
    resize(m_logicalSize);
    m_screen = QImage(m_logicalSize, QImage::Format_ARGB32_Premultiplied);
    m_screen.fill(palette().color(QPalette::Window));
    m_bkColor = palette().color(QPalette::Button);
    m_bPrepared = true;
}

bool CPictureEx::Draw()
{
    if (!m_bPrepared)
        return false;
    if (m_frames.size() > 1) {
        m_bPlaying = true;
        // Playing goes on where it stopped.
        DisposeFrame();
        RenderFrame();
        return false;
    }
    QPainter painter(&m_screen);
    painter.drawImage(QRect(QPoint(0, 0), m_logicalSize), m_still);
    update();
    return true;
}

void CPictureEx::PlayLoading(QWidget* control)
{
    auto* animation = dynamic_cast<CPictureEx*>(control);
    if (!animation)
        return;
    const std::string file = plat::Folders::Join(plat::Folders::InstallDir(), "images/common/LoadingImg.gif");
    if (animation->Load(QString::fromStdString(file))) {
        animation->SetBkColor(QColor(0xFF, 0xFF, 0xFF));
        animation->Draw();
    }
}

void CPictureEx::SetBkColor(const QColor& color)
{
    m_bkColor = color;
    if (m_bPrepared)
        m_screen.fill(color);
}

int CPictureEx::DelayToInterval(int delay)
{
    return delay >= kShortestDelay ? delay * 10 : kDefaultInterval;
}

int CPictureEx::FrameInterval(int frame) const
{
    if (frame < 0 || frame >= FrameCount())
        return 0;
    return DelayToInterval(m_frames[frame].delay);
}

// Renders the current frame (keeping what lies under it when it is to be restored afterwards) and
// times the next one.
void CPictureEx::RenderFrame()
{
    const tagFrame& frame = m_frames[m_nCurrentFrame];
    const QRect area(frame.offset, frame.size);
    if (frame.disposal == RestorePrevious)
        m_saved = m_screen.copy(area);
    QPainter painter(&m_screen);
    painter.drawImage(area, frame.image);
    painter.end();
    update();
    m_timer.start(FrameInterval(m_nCurrentFrame));
}

void CPictureEx::DisposeFrame()
{
    const tagFrame& frame = m_frames[m_nCurrentFrame];
    const QRect area(frame.offset, frame.size);
    if (frame.disposal == RestoreBackground) {
        QPainter painter(&m_screen);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, m_bkColor);
    } else if (frame.disposal == RestorePrevious && !m_saved.isNull()) {
        QPainter painter(&m_screen);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area.topLeft(), m_saved);
        m_saved = QImage();
    }
}

void CPictureEx::NextFrame()
{
    if (!m_bPlaying)
        return;
    DisposeFrame();
    if (++m_nCurrentFrame >= FrameCount()) {
        m_nCurrentFrame = 0;
        m_screen.fill(m_bkColor);
    }
    RenderFrame();
}

void CPictureEx::Stop()
{
    m_bPlaying = false;
    m_timer.stop();
}

void CPictureEx::UnLoad()
{
    Stop();
    m_frames.clear();
    m_still = QImage();
    m_screen = QImage();
    m_saved = QImage();
    m_logicalSize = QSize();
    m_bIsGIF = false;
    m_bPrepared = false;
    m_nCurrentFrame = 0;
    m_bkColor = QColor(0xFF, 0xFF, 0xFF);
}

void CPictureEx::paintEvent(QPaintEvent*)
{
    if (m_screen.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_screen);
}
