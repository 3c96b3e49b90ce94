#pragma once

#include "MagickArguments.h"
#include "SourceKind.h"
#include "platform/FilePath.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

namespace rw {

// Where one image goes and how it is drawn.
struct OutputPlan
{
    FilePath path; // the image; with nameForSize, a stand-in with the size fields as written
    // With nameForSize: a folder that is there to draw it in before it takes its name.
    FilePath drawFolder;
    QString extension = QStringLiteral("png"); // of the format written, without its dot
    // Set when the name needs the size the PNG is drawn at: the path for that size (its
    // folders made), or why there is none.
    std::function<Result<FilePath>(QSize)> nameForSize;
    // Set with nameForSize: whether the PNG may go to the path it names, and why not (it would
    // land on a file of the run).
    std::function<Status(const FilePath&)> refusal;
    ExistingPng existing = ExistingPng::Replace;
    QByteArray workerOptions;       // the render worker's size and background lines
    MagickOptions magick;           // the same for ImageMagick's convert
    std::optional<SourceKind> kind; // what the source holds, when the run has read it already
};

// Where a PNG went.
struct PlacedPng
{
    FilePath path;        // the PNG written, or the one that was there when skipped
    bool skipped = false; // it was there already and was left as it was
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

private:
    quint64 m_generation = 0;
};

} // namespace rw
