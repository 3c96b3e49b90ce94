#include "PreviewPanel.h"

#include "BackgroundDrawing.h"
#include "base/Settings.h"
#include "conversion/NameTemplate.h"
#include "conversion/OptionsText.h"
#include "conversion/SourceKind.h"
#include "conversion/WorkerRequest.h"
#include "platform/FilePath.h"

#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace rw {

// The picture on a checkerboard that shows through wherever the image is transparent and
// frames it, so that a background colour shows where the image ends. A small picture is
// enlarged a whole number of times, each pixel a sharp square; a large one is reduced to fit.
class PreviewPanel::Board final : public QWidget
{
public:
    explicit Board(PreviewPanel& panel) : QWidget(&panel), m_panel(panel) {}

    void setPicture(const QImage& picture)
    {
        m_picture = picture;
        update();
    }

    // How large the picture shows against its own size.
    double zoom() const
    {
        return m_picture.isNull() ? 1.0 : double(shownRect().width()) / m_picture.width();
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_panel.showWords(); }

    void paintEvent(QPaintEvent*) override
    {
        if (m_picture.isNull())
            return;
        QPainter painter(this);
        const QRect target = shownRect();
        // One tile of four squares, white at its top left, repeated from the frame's corner.
        static const QPixmap tile = [] {
            QPixmap squares(2 * Square, 2 * Square);
            squares.fill(Qt::white);
            QPainter on(&squares);
            on.fillRect(Square, 0, Square, Square, QColor(0xcc, 0xcc, 0xcc));
            on.fillRect(0, Square, Square, Square, QColor(0xcc, 0xcc, 0xcc));
            return squares;
        }();
        const QRect framed = target.adjusted(-Square, -Square, Square, Square);
        painter.setBrushOrigin(framed.topLeft());
        painter.fillRect(framed, QBrush(tile));
        // Enlarged, every pixel stays a square of its own colour; only a reduction blends.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < m_picture.width());
        painter.drawImage(target, m_picture);
    }

private:
    static constexpr int Square = 8; // a square of the checkerboard, and the frame's width

    QRect shownRect() const
    {
        const QSize room = (size() - QSize(2 * Square, 2 * Square)).expandedTo({1, 1});
        QSize shown;
        if (m_picture.width() <= room.width() && m_picture.height() <= room.height())
            shown = m_picture.size() * std::max(1, std::min(room.width() / m_picture.width(),
                                                            room.height() / m_picture.height()));
        else
            shown = m_picture.size().scaled(room, Qt::KeepAspectRatio).expandedTo({1, 1});
        QRect target(QPoint(), shown);
        target.moveCenter(rect().center());
        return target;
    }

    PreviewPanel& m_panel;
    QImage m_picture;
};

PreviewPanel::PreviewPanel(BackgroundDrawer& drawer, Settings& settings, QWidget* parent)
    : QFrame(parent), m_drawer(drawer), m_settings(settings)
{
    setObjectName(QStringLiteral("PreviewPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(QStringLiteral("Preview"));
    auto* title = new QLabel(QStringLiteral("Preview"), this);
    m_board = new Board(*this);
    m_board->setObjectName(QStringLiteral("PreviewPicture"));
    m_board->setMinimumSize(64, 64);
    m_words = new QLabel(this);
    m_words->setObjectName(QStringLiteral("PreviewWords"));
    m_words->setWordWrap(true);
    m_words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_previous = new QToolButton(this);
    m_previous->setObjectName(QStringLiteral("PreviewPrevious"));
    m_previous->setArrowType(Qt::LeftArrow);
    m_previous->setAccessibleName(QStringLiteral("Previous size"));
    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("PreviewNext"));
    m_next->setArrowType(Qt::RightArrow);
    m_next->setAccessibleName(QStringLiteral("Next size"));
    m_stepWords = new QLabel(this);
    connect(m_previous, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(1); });

    auto* steps = new QHBoxLayout;
    steps->addWidget(m_previous);
    steps->addWidget(m_stepWords, 1, Qt::AlignCenter);
    steps->addWidget(m_next);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(title);
    layout->addWidget(m_board, 1);
    layout->addWidget(m_words);
    layout->addLayout(steps);

    m_drawer.addProvider([this]() -> std::optional<BackgroundDrawer::Job> {
        if (!m_asking || !isVisible())
            return std::nullopt;
        m_asking = false;
        const QString key = m_key;
        if (!m_temporary)
            m_temporary = std::make_unique<QTemporaryDir>(
                QDir::tempPath() + QStringLiteral("/rasterwell-preview-XXXXXX"));
        const QString file = m_temporary->filePath(QStringLiteral("preview.png"));
        m_drawing = key;
        return BackgroundDrawer::Job{
            m_path, file,
            m_options ? workerOptions(squaredEntry(m_entries.at(m_index), *m_options),
                                      m_options->background) +
                            canvasOptions(*m_options)
                      : workerOptions(m_entries.at(m_index), Background()),
            [this, key, file](const std::optional<Status>& outcome) {
                m_drawing.clear();
                if (!outcome) // dropped for a run, or no longer wanted: asked again if it is
                    m_asking = m_asking || key == m_key;
                else
                    drawn(key, file, *outcome);
            }};
    });
    optionsChanged();
}

void PreviewPanel::showFile(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    ask();
}

void PreviewPanel::optionsChanged()
{
    const Result<ConversionOptions> options = readOptions(m_settings);
    const Result<QList<SizeEntry>> entries =
        options ? sizeEntries(*options) : Result<QList<SizeEntry>>(failed(options.reason()));
    m_options = options && entries ? std::optional(*options) : std::nullopt;
    m_entries = m_options ? *entries : QList<SizeEntry>();
    m_index = std::min(m_index, std::max(0, int(m_entries.size()) - 1));
    // Drawn again even when the options are the same: the file may have been edited meanwhile.
    ask();
}

void PreviewPanel::step(int by)
{
    const int index = std::clamp(m_index + by, 0, std::max(0, int(m_entries.size()) - 1));
    if (index == m_index)
        return;
    m_index = index;
    ask();
}

QString PreviewPanel::wantedKey() const
{
    if (m_path.isEmpty() || !m_options || m_entries.isEmpty())
        return {};
    const FileStamp stamp = fileStamp(m_path).value_or(FileStamp());
    return m_path + u'\n' + QString::number(stamp.modified) + u' ' + QString::number(stamp.size) +
           u'\n' + optionsText(*m_options) + u'\n' + QString::number(m_index);
}

void PreviewPanel::ask()
{
    const bool several = m_entries.size() > 1;
    m_previous->setVisible(several);
    m_next->setVisible(several);
    m_stepWords->setVisible(several);
    m_previous->setEnabled(m_index > 0);
    m_next->setEnabled(m_index + 1 < m_entries.size());
    m_stepWords->setText(QStringLiteral("Size %1 of %2").arg(m_index + 1).arg(m_entries.size()));
    m_key.clear();
    m_asking = false;
    if (m_path.isEmpty()) {
        show({}, QStringLiteral("Select a file to see the PNG it will give."));
    } else if (!m_options) {
        show({}, QStringLiteral("The conversion options are not understood."));
    } else if (!sourceKind(m_path).drawing) {
        show({}, QStringLiteral("No preview: the file is not a drawing."));
    } else {
        m_key = wantedKey();
        if (const auto failure = m_failures.constFind(m_key); failure != m_failures.cend()) {
            show({}, *failure);
        } else {
            m_stated = QStringLiteral("Drawing…");
            m_zoomAt = -1;
            showWords();
            m_asking = m_key != m_drawing;
        }
    }
    claimWorker();
}

void PreviewPanel::claimWorker()
{
    // The old picture is of no use now, and a thumbnail can wait for the one looked at (it is
    // asked again); otherwise either would hold the worker up to its whole time limit.
    const bool inTheWay = m_drawing.isEmpty() ? m_asking && isVisible() : m_drawing != m_key;
    if (m_drawer.isDrawing() && inTheWay)
        m_drawer.dropCurrent();
    if (m_asking)
        m_drawer.wake();
}

void PreviewPanel::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    claimWorker();
}

void PreviewPanel::drawn(const QString& key, const QString& file, const Status& outcome)
{
    QImage picture;
    const bool loaded = outcome && picture.load(file);
    QFile::remove(file);
    if (!loaded)
        m_failures.insert(
            key, QStringLiteral("The file could not be drawn: %1")
                     .arg(outcome ? QStringLiteral("the PNG cannot be read.") : outcome.reason()));
    if (key != m_key)
        return; // the selection or the options moved on; their own drawing is asked for
    if (!loaded)
        return show({}, m_failures.value(key));
    NameFields fields = nameFieldsFor(m_path, m_entries.at(m_index), *m_options);
    fields.width = fields.width.value_or(picture.width());
    fields.height = fields.height.value_or(picture.height());
    const QString name = fillTemplate(effectiveTemplate(*m_options), fields) + u'.' +
                         formatExtension(m_options->format);
    m_outputName = FilePath::displayText(FilePath::fromText(u'/' + name).fileName());
    const QString size =
        QStringLiteral("%1 × %2 pixels").arg(picture.width()).arg(picture.height());
    show(picture, size + u'\n' + m_outputName, size.size());
}

void PreviewPanel::show(const QImage& picture, const QString& words, qsizetype zoomAt)
{
    m_picture = picture;
    if (picture.isNull())
        m_outputName.clear();
    m_board->setPicture(picture);
    m_stated = words;
    m_zoomAt = zoomAt;
    showWords();
}

void PreviewPanel::showWords()
{
    if (!m_words)
        return; // the board is sized while the panel is still being built
    QString words = m_stated;
    // The picture's own size is what the PNG gets; how large it shows here is said beside it.
    if (const int percent = qRound(m_board->zoom() * 100); m_zoomAt >= 0 && percent != 100)
        words.insert(m_zoomAt, QStringLiteral(", shown at %1 %").arg(percent));
    m_words->setText(words);
    m_board->setAccessibleDescription(words);
}

int narrowestPreview(double scale)
{
    return qRound(260 * scale);
}

int previewWidthFor(int extraWidth, double scale)
{
    const int narrowest = narrowestPreview(scale);
    const int widest = qRound(480 * scale);
    if (extraWidth < narrowest)
        return 0;
    return std::min(extraWidth, std::clamp(extraWidth / 2, narrowest, widest));
}

QString PreviewPanel::caption() const
{
    return m_words->text();
}

} // namespace rw
