#include "IniSettingsStore.h"

#include "IniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace rw {

namespace {

// How long a write waits for another program that is writing the file.
constexpr int LockWaitMs = 5000;

QString plainWords(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// The file as it is now; an empty document when there is none yet.
Result<IniDocument> readDocument(const QString& filePath, const QString& section)
{
    QFile file(filePath);
    if (!file.exists())
        return IniDocument::parse({}, section);
    if (!file.open(QIODevice::ReadOnly))
        return failed(plainWords(file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed(plainWords(file.errorString()));
    return IniDocument::parse(std::move(bytes), section);
}

} // namespace

IniSettingsStore::IniSettingsStore(const QString& filePath, const QString& section)
    : m_filePath(filePath), m_section(section)
{
    const Result<IniDocument> document = readDocument(m_filePath, m_section);
    if (document)
        m_values = document->values();
    else
        m_fileUsable = failed(document.reason());
}

QString IniSettingsStore::defaultFilePath(const QString& application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           application + QStringLiteral(".ini");
}

QString IniSettingsStore::getSetting(const QString& key, const QString& defaultText) const
{
    return m_values.value(key, defaultText);
}

void IniSettingsStore::saveSetting(const QString& key, const QString& text)
{
    m_values.insert(key, text);
    // A file that could not be read is the user's to mend; writing would lose what is in it.
    if (!m_fileUsable) {
        m_lastWriteOk = false;
        return;
    }
    m_unwritten.insert(key, text);
    // A folder that cannot be written must not stop the program: the value stays in memory
    // for this run and the next write tries the disk again.
    m_lastWriteOk = writeUnwritten();
}

bool IniSettingsStore::writeUnwritten()
{
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return false;
    // The lock QSettings takes, so that another program writing the file through it and this
    // write do not lose each other's changes.
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs))
        return false;
    // The file again, as another program may have changed it since.
    const Result<IniDocument> onDisk = readDocument(m_filePath, m_section);
    if (!onDisk)
        return false;
    IniDocument changed = *onDisk;
    for (auto unwritten = m_unwritten.cbegin(); unwritten != m_unwritten.cend(); ++unwritten) {
        const auto stored = changed.values().constFind(unwritten.key());
        if (stored != changed.values().cend() && *stored == unwritten.value())
            continue;
        Result<IniDocument> next =
            IniDocument::parse(changed.withValue(unwritten.key(), unwritten.value()), m_section);
        if (!next)
            return false;
        changed = std::move(*next);
    }
    if (changed.bytes() != onDisk->bytes()) {
        // A temporary file beside it renamed over it: the file is whole at every moment. A
        // link at its place stays and the file it leads to is replaced; its mode is kept.
        QSaveFile file(m_filePath);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(changed.bytes()) != changed.bytes().size() || !file.commit())
            return false;
    }
    m_values = changed.values();
    m_unwritten.clear();
    return true;
}

} // namespace rw
