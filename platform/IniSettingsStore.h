#pragma once

#include "Result.h"
#include "SettingsStore.h"

#include <QHash>

namespace rw {

// Settings in one INI file under the XDG config home, one section per product. The file is
// shared with the maker's other programs: a write changes only this section's changed lines
// and replaces the file whole at once, and a file that cannot be read is never written.
class IniSettingsStore final : public SettingsStore
{
public:
    IniSettingsStore(const QString& filePath, const QString& section);

    // <XDG config home>/<application>.ini
    static QString defaultFilePath(const QString& application);

    QString getSetting(const QString& key, const QString& defaultText) const override;
    void saveSetting(const QString& key, const QString& text) override;

    // Whether the file found at the start can be used (it can when there is none yet), and
    // why not in a few plain words ("permission denied", "it is not a text file"). When not,
    // the store starts from the defaults, keeps what is saved for this run and never writes
    // the file.
    const Status& fileUsable() const { return m_fileUsable; }
    // False when the last write did not reach the disk; the values are still kept for this
    // run, and the next write tries again with them.
    bool lastWriteReachedDisk() const { return m_lastWriteOk; }

private:
    bool writeUnwritten();

    QString m_filePath;
    QString m_section;
    Status m_fileUsable;
    QHash<QString, QString> m_values;    // as last read, with what was saved since
    QHash<QString, QString> m_unwritten; // saved but not yet on disk
    bool m_lastWriteOk = true;
};

} // namespace rw
