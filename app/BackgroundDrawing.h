#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace rw {

class FileConverter;

// What tells one state of a file from another: its modification time and size.
struct FileStamp
{
    qint64 modified = -1; // nanoseconds
    qint64 size = -1;
    bool operator==(const FileStamp&) const = default;
};
// Nothing when the path is no regular file (or cannot be looked at).
std::optional<FileStamp> fileStamp(const QString& path);

// Drawings made for the window itself (thumbnails, the preview) by a render worker of their
// own, one at a time and never on the window's thread. A run takes precedence: while paused
// nothing is asked of the worker, and what it was drawing is dropped and asked again later.
// The worker ends when it has had nothing to do for a moment; it holds memory for nothing.
class BackgroundDrawer final : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        QString source;     // a path text (FilePath::toText)
        QString output;     // the PNG to write, replaced when there
        QByteArray options; // the worker's size and background lines
        // The outcome; nothing when the drawing was dropped (a pause), to be asked again.
        std::function<void(const std::optional<Status>&)> done;
    };
    // Hands out the next drawing wanted, if any. Providers are asked in the order added.
    using Provider = std::function<std::optional<Job>()>;

    // No worker program: nothing is ever drawn.
    explicit BackgroundDrawer(const QString& workerProgram, QObject* parent = nullptr);
    ~BackgroundDrawer() override;

    void addProvider(Provider provider) { m_providers.push_back(std::move(provider)); }
    // A provider has something new: asked from the event loop once the worker is free.
    void wake();
    void pause();
    void resume();
    bool isDrawing() const { return bool(m_current); }
    // Gives up the drawing under way at once: its worker is ended (the next drawing gets a
    // fresh one) and its done() told nothing, as for a pause, so it may be asked again.
    void dropCurrent();
    // Seconds a drawing may take before it fails, from the next drawing on; tests change it.
    void setTimeLimit(int seconds);

Q_SIGNALS:
    // A drawing was handed to the worker.
    void requested(const QString& source, const QString& output);

private:
    void drop();
    void takeNext();
    void drawn(const Status& outcome);

    QString m_program;
    int m_limitSeconds;
    std::unique_ptr<FileConverter> m_worker; // only while there is something to draw
    QTimer m_idle;
    std::vector<Provider> m_providers;
    std::optional<Job> m_current;
    bool m_paused = false;
    bool m_woken = false;
};

} // namespace rw
