#pragma once

#include "SettingsStore.h"

#include <QSettings>

namespace rw {

// Settings in one INI file under the XDG config home, one section per product.
class IniSettingsStore final : public SettingsStore
{
public:
    IniSettingsStore(const QString& filePath, const QString& section);

    // <XDG config home>/<application>.ini
    static QString defaultFilePath(const QString& application);
    // A value as read from the file, as the one text the user meant.
    static QString textOf(const QVariant& value);

    QString getSetting(const QString& key, const QString& defaultText) const override;
    void saveSetting(const QString& key, const QString& text) override;

    // Where an unreadable file was copied before anything was written over it; empty if none.
    QString setAsideCopy() const { return m_setAside; }
    // False once a write could not reach the disk; the values are still kept for this run.
    bool lastWriteReachedDisk() const { return m_lastWriteOk; }

private:
    QString keyPath(const QString& key) const;

    mutable QSettings m_settings;
    QString m_section;
    QString m_setAside;
    bool m_lastWriteOk = true;
};

} // namespace rw
