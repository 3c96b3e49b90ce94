#include "Intake.h"

#include "FolderPrompt.h"
#include "FolderWalk.h"
#include "JobList.h"
#include "base/Busy.h"
#include "base/ErrorReport.h"
#include "base/PathText.h"
#include "base/Settings.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

#include <QDebug>

namespace rw {

// The drawings' own filter first, under its designed caption; then every kind a run converts:
// drawings through librsvg, the common raster kinds through ImageMagick; then anything, for a file
// named without its kind.
const QString ImageFileFilter = QStringLiteral(
    "SVG Files (*.svg *.svgz)|*.svg;*.svgz|"
    "All supported images (*.svg *.svgz *.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp "
    "*.ico *.psd *.tga *.pbm *.pgm *.ppm *.pnm *.xpm)|"
    "*.svg;*.svgz;*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tif;*.tiff;*.webp;*.ico;*.psd;*.tga;*.pbm;"
    "*.pgm;*.ppm;*.pnm;*.xpm|"
    "All files (*)|*|");

void addFilesByDialog(IntakeContext& context)
{
    Steps steps(context.reporter, location::AddFiles);
    QStringList chosen;
    steps.run(112, [&] {
        chosen = context.dialogs.openFileNames(
            QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"), ImageFileFilter);
    });
    if (steps.test(
            114, [&] { return chosen.isEmpty(); }, false))
        return;
    if (steps.test(
            118, [&] { return chosen.size() == 1; }, true)) {
        steps.run(122, [&] { context.jobs.append(chosen.first()); });
        return;
    }
    for (const QString& path : chosen) {
        // Folder, separator, name: the separator doubles after the root and collapses again.
        steps.run(140, [&] {
            context.jobs.append(CollapseBackslashes(FolderOf(path) + u'/' + FileNameOf(path)));
        });
    }
}

// One import or one drop, as far as it has come.
struct FolderIntake::Job
{
    bool isImport = false;
    // An import: its numbered steps, and the busy state it holds until its end.
    std::optional<Steps> steps;
    BusyScope busy;
    ImportedFolder imported;
    // A drop: its items, and the next one to take.
    QStringList paths;
    qsizetype at = 0;
    LeftOut leftOut;
    bool walking = false;
    int added = 0;
};

FolderIntake::FolderIntake(IntakeContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_import(context.reporter)
{
    connect(&m_import, &FolderImport::filesFound, this, [this](const QList<FilePath>& files) {
        Job& job = *m_queue.front();
        auto append = [&] {
            m_context.jobs.append(files);
            job.added += static_cast<int>(files.size());
        };
        if (job.steps)
            job.steps->run(132, append);
        else
            append();
    });
    connect(&m_import, &FolderImport::finished, this, &FolderIntake::walked);
}

FolderIntake::~FolderIntake()
{
    // The walk's last signals find nothing to do.
    m_import.disconnect(this);
}

void FolderIntake::importFolder()
{
    auto job = std::make_unique<Job>();
    job->isImport = true;
    Steps& steps = job->steps.emplace(m_context.reporter, location::AddFolder);
    QString answer;
    steps.run(100, [&] {
        answer = m_context.dialogs.inputBox(
            m_context.applicationTitle,
            QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                           "files, doc for all doc files, etc.)"),
            m_context.settings.text(Setting::Extension));
        if (!answer.isEmpty())
            m_context.settings.save(Setting::Extension, answer);
    });
    if (steps.test(
            102, [&] { return answer.isEmpty(); }, false))
        return;

    QString chosen;
    steps.run(104, [&] {
        chosen = PickFolder(m_context.dialogs, FolderPrompt,
                            m_context.settings.text(Setting::LastFolder));
    });
    if (steps.test(
            106, [&] { return chosen.isEmpty(); }, false))
        return;
    steps.run(334, [&] { m_context.settings.save(Setting::LastFolder, chosen); });

    steps.run(112, [&] { job->busy.acquire(m_context.busy, Activity::Import); });
    steps.run(114, [&] { job->paths = {chosen + u'/'}; });
    // ".svg" means the same as "svg"; what was typed is what is remembered.
    const QString extension = answer.startsWith(u'.') ? answer.mid(1) : answer;
    job->imported = {chosen, extension, {}};
    enqueue(std::move(job));
}

void FolderIntake::dropPaths(const QStringList& paths)
{
    auto job = std::make_unique<Job>();
    job->paths = paths;
    enqueue(std::move(job));
}

void FolderIntake::cancel()
{
    if (m_queue.empty())
        return;
    // The one in front ends as it would have, with what it has added so far.
    while (m_queue.size() > 1)
        m_queue.pop_back();
    if (m_queue.front()->walking)
        m_import.cancel();
    else
        m_queue.front()->at = m_queue.front()->paths.size();
}

void FolderIntake::enqueue(std::unique_ptr<Job> job)
{
    m_queue.push_back(std::move(job));
    if (m_queue.size() == 1)
        proceed();
}

void FolderIntake::proceed()
{
    // A job that ends here may have been told to end from within its own signal.
    if (m_proceeding)
        return;
    m_proceeding = true;
    while (!m_queue.empty()) {
        Job& job = *m_queue.front();
        if (job.isImport) {
            if (job.at == 0) {
                job.at = 1;
                job.walking = true;
                m_import.start(FilePath::fromText(job.paths.value(0)),
                               QStringLiteral("*.") + job.imported.extension, location::AddFolder);
                break;
            }
        } else {
            while (job.at < job.paths.size()) {
                const QString& path = job.paths.at(job.at++);
                // A drop reports nothing of its own; one item that fails does not stop the rest.
                try {
                    const bool isFolder =
                        fs::fileExists(path) && (fs::attributes(path).value_or(0) & fs::Directory);
                    if (!isFolder) {
                        m_context.jobs.append(path);
                        ++job.added;
                        continue;
                    }
                } catch (const std::exception& error) {
                    qWarning().noquote() << "dropped item skipped:" << path << error.what();
                    continue;
                }
                job.walking = true;
                m_import.start(FilePath::fromText(path), QStringLiteral("*.*"));
                break;
            }
            if (job.walking)
                break;
        }
        std::unique_ptr<Job> ended = std::move(m_queue.front());
        m_queue.pop_front();
        end(*ended);
    }
    m_proceeding = false;
    if (m_queue.empty())
        Q_EMIT idle();
}

void FolderIntake::walked(bool cancelled)
{
    Job& job = *m_queue.front();
    job.walking = false;
    if (job.isImport) {
        job.imported.leftOut.unread = m_import.unread();
    } else {
        noteUnread(job.leftOut.unread, m_import.unread());
        if (!m_import.failure().isEmpty())
            qWarning().noquote() << "dropped item skipped:" << job.paths.value(job.at - 1)
                                 << m_import.failure();
        if (cancelled)
            job.at = job.paths.size();
    }
    // Later, from the event loop: the walk may end from within one of its own steps (a report's
    // box turns the loop), and the next job must not start it anew under its feet.
    QMetaObject::invokeMethod(
        this, [this] { proceed(); }, Qt::QueuedConnection);
}

void FolderIntake::end(Job& job)
{
    if (job.isImport) {
        job.steps->run(136, [&] { job.busy.release(); });
        Q_EMIT imported(job.imported, job.added);
    } else {
        Q_EMIT dropped(job.paths, job.leftOut, job.added);
    }
}

} // namespace rw
