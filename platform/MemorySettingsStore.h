#pragma once

#include "SettingsStore.h"

#include <QHash>

namespace rw {

// Settings that live only as long as the program: for a run that must not touch the user's
// settings file.
class MemorySettingsStore final : public SettingsStore
{
public:
    QString getSetting(const QString& key, const QString& defaultText) const override
    {
        return m_values.value(key, defaultText);
    }
    void saveSetting(const QString& key, const QString& text) override { m_values[key] = text; }

private:
    QHash<QString, QString> m_values;
};

} // namespace rw
