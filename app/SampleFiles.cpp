#include "SampleFiles.h"

#include "Scramble.h"
#include "base/Settings.h"
#include "joblist/FolderWalk.h"
#include "joblist/JobList.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"

#include <QUrl>

namespace rw {

namespace {
// Bytes scramble to the codes 1 to 255; the settings keep them as one Latin-1 character each.
QString storedForm(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}
} // namespace

SampleFiles::SampleFiles(Settings& settings, QString dataFolder, QByteArray key)
    : m_settings(settings), m_dataFolder(std::move(dataFolder)), m_key(std::move(key))
{
}

void SampleFiles::RecordSampleFiles()
{
    QStringList paths;
    for (const QString& name : ListFolderFiles(folder(), QStringLiteral("*.*")))
        paths << folder() + u'/' + name;
    // Paths travel as the bytes of their UTF-8 form, so every character survives.
    const QByteArray list = paths.join(u'|').toUtf8();
    m_settings.save(Setting::Snapshot, storedForm(ScrambleText(list, m_key)));
}

void SampleFiles::LoadSampleFiles(JobList& jobs, Dialogs& dialogs, Shell& shell,
                                  const QString& applicationTitle)
{
    const QString stored = m_settings.text(Setting::Snapshot, QStringLiteral("False"));
    const QByteArray list = UnscrambleText(stored.toLatin1(), m_key);
    if (!list.isEmpty()) {
        for (const QByteArray& part : list.split('|')) {
            const QString path = QString::fromUtf8(part);
            if (fs::fileExists(path) && !jobs.contains(path))
                jobs.append(path);
        }
    }
    const MessageAnswer answer = dialogs.messageBox(applicationTitle, OpenSamplesQuestion,
                                                    MessageButtons::YesNo, MessageIcon::None);
    if (answer == MessageAnswer::Yes && !shell.openUrl(QUrl::fromLocalFile(folder() + u'/')))
        // Without a file manager the desktop cannot show the folder; say where it is.
        dialogs.messageBox(applicationTitle,
                           QStringLiteral("The folder %1 could not be opened: no file manager "
                                          "is set up to show folders on this desktop.")
                               .arg(folder()),
                           MessageButtons::Ok, MessageIcon::Exclamation);
}

} // namespace rw
