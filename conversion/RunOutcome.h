#pragma once

#include "ConversionOptions.h"
#include "platform/FilePath.h"
#include "platform/Result.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace rw {

// A file the run could not convert, and why.
struct FailedFile
{
    FilePath source;
    QString reason;
};

// A file whose PNG was there already and was left as it was.
struct SkippedFile
{
    FilePath source;
    FilePath png;
};

// A file of one run that came to the same PNG name as an earlier file of the run, and so got
// a numbered name: nothing is lost.
struct NameCollision
{
    FilePath png;      // the name both came to
    FilePath first;    // the file that has it
    FilePath source;   // the file that came to it later
    FilePath numbered; // the PNG this one got
};

// The run has taken up a file: the first of its PNGs is about to start.
struct FileStart
{
    int index = 0; // its place in the request, from 1
    FilePath source;
};

// One PNG of a file in the hands of a converter.
struct RunningFile
{
    int slot = 0;  // which of the run's converters has it
    int index = 0; // the file's place in the request, from 1
    int ticks = 0; // beats of the run's clock since it started
    qint64 elapsedMs = 0;
};

// What became of one file of a run, told as soon as all its PNGs are done.
struct FileReport
{
    enum Status
    {
        Converted,
        Skipped, // every PNG of it was there already and was left as it was
        Failed,
        UpToDate, // every image of it was at least as new as the file and was left as it was
    };
    int index = 0;
    FilePath source;
    QList<FilePath> outputs; // the PNGs written or kept, where they really are
    Status status = Converted;
    QString reason; // why it failed
    // What came out other than the drawing asks (a font family the machine lacks), each
    // once; the file converted all the same.
    QStringList warnings;
    qint64 milliseconds = 0;
};

// How far a run is.
struct RunProgress
{
    int total = 0; // files in the run
    int done = 0;  // converted, up to date or failed
    int converted = 0;
    int upToDate = 0;
    int failed = 0;
    QList<RunningFile> running; // the one that started last is last
    // The run was told to stop: it ends sooner than its pace so far says.
    bool stopping = false;
    // How long the file under way that started first has run; 0 when none runs.
    qint64 longestRunningMs() const;
};

// How a run ended.
struct RunOutcome
{
    // A failure when nothing could be converted at all, with the reason (a setting, a missing
    // program).
    Status ran;
    bool stopped = false;       // "Stop Converting" or a signal ended it early
    bool abandoned = false;     // ended at once with nothing to tell: the program is closing
    int total = 0;              // files in the run
    int attempted = 0;          // files that were taken up
    int converted = 0;          // files whose PNGs were all written or kept
    int upToDate = 0;           // files whose images were all up to date, left as they were
    QList<FailedFile> failures; // in the request's order
    QList<SkippedFile> skipped;
    QList<NameCollision> collisions;
    QList<FilePath> written;               // every PNG written or kept
    ImageFormat format = ImageFormat::Png; // what the run writes, as its messages name it
    // The folder the PNGs went to (the chosen one, or the deepest folder holding them all);
    // empty when none was written.
    FilePath outputFolder;
};

} // namespace rw

Q_DECLARE_METATYPE(rw::FileReport)
Q_DECLARE_METATYPE(rw::RunOutcome)
