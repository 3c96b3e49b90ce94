#pragma once

#include "base/Pacer.h"
#include "base/UnreadPath.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace rw {
class ConversionRun;
class FilePath;
struct FileReport;
struct RunOutcome;
} // namespace rw

namespace rw::cli {

// Says a line on a stream at once: the text and a new line.
void say(FILE* stream, const QString& text);

// What rasterwell-convert prints while it works: each failure on standard error the moment it
// is known, a progress line redrawn in place on a terminal, one JSON record per file on
// standard output, and the closing line last.
class TerminalReporter final : public QObject
{
public:
    struct Choices
    {
        bool json = false;
        bool quiet = false;        // failures only
        bool progressLine = false; // standard error is a terminal worth drawing on
        QString standardInput;     // the copy of a drawing piped in, told as "-"
    };
    explicit TerminalReporter(Choices choices);

    // A path named as failed before any run: `told` on standard error, `reason` in its record.
    void leftOut(const QString& path, const QString& told, const QString& reason);
    // The output folder a dry run would make.
    void wouldCreate(const QString& folder);
    // A file of a dry run and the PNGs it would give.
    void planned(const FilePath& source, const QList<FilePath>& outputs);
    // Follows the run from here on: its files as they are reported, its progress.
    void follow(const ConversionRun& run);
    // The run was told to stop: the progress line is drawn again at once, without its estimate.
    void stopping();
    // Why the run converted nothing at all; the last line.
    void nothingConverted(const QString& why);
    // The closing line of a run followed.
    void closing(const RunOutcome& run, const QList<UnreadPath>& unread, bool interrupted);

private:
    void fileReported(const FileReport& report);
    // A source as the user gave it.
    QString named(const FilePath& source) const;
    void showProgress();
    // Clears the progress line, so a line said next starts at the margin.
    void clearLine();

    Choices m_choices;
    const ConversionRun* m_run = nullptr;
    QElapsedTimer m_clock;
    Pacer m_progress;
    bool m_lineShown = false;
};

} // namespace rw::cli
