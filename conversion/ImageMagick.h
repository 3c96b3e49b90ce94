#pragma once

#include "platform/ChildProcess.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace rw {

// An ImageMagick 6 convert that has answered -version.
struct ConverterTool
{
    QString program; // absolute path
    QString version; // as it reports it, e.g. "6.9.11-60"
};

// Finds the converter: overrideProgram when not empty, else the environment variable
// RASTERWELL_CONVERT when set and not empty, else convert on PATH (a bare name is looked up on
// PATH too). Runs it with -version, for 10 s at most, and accepts only ImageMagick 6;
// otherwise the reason is a sentence for the user. Answers through located(), always from the
// event loop, never from within start().
class ConverterLocator final : public QObject
{
    Q_OBJECT

public:
    explicit ConverterLocator(QObject* parent = nullptr);
    ~ConverterLocator() override;
    void start(const QString& overrideProgram);

Q_SIGNALS:
    void located(const rw::Result<rw::ConverterTool>& result);

private:
    void judgeAnswer();
    void concludeLater(Result<ConverterTool> result);
    void conclude(Result<ConverterTool> result);

    ChildProcess m_child;
    QTimer m_deadline;
    QString m_program;
    QString m_who;
    bool m_concluded = false;
};

// The same, waiting for the answer in a local event loop: for programs without a window and
// for tests, never for the window's thread.
Result<ConverterTool> locateConverter(const QString& overrideProgram);

// The line of convert's error output that says best why it failed: the first error (lines it
// continued on folded in), skipping warnings and, when there is anything else, the generic
// "no images defined" that follows every failed read; failing those, the last line. Empty when
// it said nothing.
QString converterErrorLine(const QByteArray& errorOutput);

} // namespace rw
