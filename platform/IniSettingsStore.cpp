#include "IniSettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace rw {

IniSettingsStore::IniSettingsStore(const QString& filePath, const QString& section)
    : m_settings(filePath, QSettings::IniFormat), m_section(section)
{
    // QSettings would quietly rewrite a file it could only half read on the next write;
    // keep the user's original beside it so nothing they had is lost.
    if (m_settings.status() == QSettings::FormatError) {
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        const QString copy = filePath + QStringLiteral(".unreadable-") + stamp;
        if (QFile::copy(filePath, copy))
            m_setAside = copy;
    }
}

QString IniSettingsStore::defaultFilePath(const QString& application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           application + QStringLiteral(".ini");
}

QString IniSettingsStore::keyPath(const QString& key) const
{
    return m_section + u'/' + key;
}

QString IniSettingsStore::getSetting(const QString& key, const QString& defaultText) const
{
    const QVariant value = m_settings.value(keyPath(key));
    if (!value.isValid())
        return defaultText;
    return textOf(value);
}

QString IniSettingsStore::textOf(const QVariant& value)
{
    // An unquoted comma in a hand-edited file reads back as a list; the user meant one text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void IniSettingsStore::saveSetting(const QString& key, const QString& text)
{
    m_settings.setValue(keyPath(key), text);
    m_settings.sync();
    // A folder that cannot be written must not stop the program: the value stays in
    // memory for this run and the next write tries the disk again.
    m_lastWriteOk = m_settings.status() == QSettings::NoError;
}

} // namespace rw
