#pragma once

#include <QByteArray>
#include <QString>

namespace rw {

class Dialogs;
class JobList;
class Settings;
class Shell;

// The sample drawings installed with the program. Their paths are recorded once, scrambled,
// in the settings, and loaded from that record into the job list on request.
class SampleFiles
{
public:
    SampleFiles(Settings& settings, QString dataFolder, QByteArray key);

    QString folder() const { return m_dataFolder + QStringLiteral("/Samples"); }

    // Stores the full paths of the files now in the samples folder, in listing order.
    void RecordSampleFiles();
    // Appends each recorded file that still exists and is not listed yet, then offers to
    // open the samples folder in the desktop's file manager.
    void LoadSampleFiles(JobList& jobs, Dialogs& dialogs, Shell& shell,
                         const QString& applicationTitle);

private:
    Settings& m_settings;
    QString m_dataFolder;
    QByteArray m_key;
};

inline const QString OpenSamplesQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?");

} // namespace rw
