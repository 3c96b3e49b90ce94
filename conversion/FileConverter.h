#pragma once

#include "MagickArguments.h"
#include "SourceKind.h"
#include "platform/FilePath.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <compare>
#include <functional>
#include <optional>

namespace rw {

// When a file was last modified, to the nanosecond.
struct FileTime
{
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    auto operator<=>(const FileTime&) const = default;
};

// Where one image goes and how it is drawn.
struct OutputPlan
{
    FilePath path; // the image; with nameForSize, a stand-in with the size fields as written
    // With nameForSize: a folder that is there to draw it in before it takes its name.
    FilePath drawFolder;
    QString extension = QStringLiteral("png"); // of the format written, without its dot
    ImageFormat format = ImageFormat::Png;     // what the image is, as its messages name it
    // Set when the name needs the size the PNG is drawn at: the path for that size (its
    // folders made), or why there is none.
    std::function<Result<FilePath>(QSize)> nameForSize;
    // Set with nameForSize: whether the PNG may go to the path it names, and why not (it would
    // land on a file of the run).
    std::function<Status(const FilePath&)> refusal;
    // Newer is decided by the run before it starts a converter, which then replaces the image;
    // only an image whose name waits for its drawn size is compared here, as it is put in
    // place, against drawingModified.
    ExistingPng existing = ExistingPng::Replace;
    std::optional<FileTime> drawingModified;
    QByteArray workerOptions;       // the render worker's size and background lines
    QString elementId;              // a drawing's one element to draw; empty for all of it
    QByteArray stylesheet;          // the user CSS each drawing gets; empty for none
    MagickOptions magick;           // the same for ImageMagick's convert
    std::optional<SourceKind> kind; // what the source holds, when the run has read it already
};

// Where a PNG went.
struct PlacedPng
{
    FilePath path;         // the PNG written, or the one that was there when skipped
    bool skipped = false;  // it was there already and was left as it was
    bool upToDate = false; // it was at least as new as its drawing and was left as it was
};

// Converts one file at a time into a PNG without waiting for it; a run keeps several side by
// side. Whatever happens, nothing half-written is left at the output.
class FileConverter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts converting source into the PNG the plan names. converted() follows, always from
    // the event loop.
    virtual void convertTo(const FilePath& source, const OutputPlan& plan) = 0;
    // Ends the conversion under way; converted() does not follow.
    virtual void cancel() = 0;
    // Where the last file that converted went; valid while converted() is being emitted.
    const PlacedPng& placed() const { return m_placed; }
    // What the last file that converted drew differently from what it asks for (a font
    // family the machine lacks), one sentence each; valid while converted() is being emitted.
    const QStringList& warnings() const { return m_warnings; }

Q_SIGNALS:
    void converted(const rw::Status& outcome);

protected:
    // Answers from the event loop, never from within convertTo(), so the caller is ready
    // for it; an answer still queued when dropQueuedAnswers() comes (from cancel()) is lost.
    void answerLater(const Status& outcome)
    {
        QMetaObject::invokeMethod(
            this,
            [this, outcome, generation = m_generation] {
                if (generation == m_generation)
                    Q_EMIT converted(outcome);
            },
            Qt::QueuedConnection);
    }
    void dropQueuedAnswers() { ++m_generation; }

    PlacedPng m_placed;
    QStringList m_warnings;

private:
    quint64 m_generation = 0;
};

} // namespace rw
