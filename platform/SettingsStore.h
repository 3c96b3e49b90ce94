#pragma once

#include <QString>

namespace rw {

// The per-user settings store: one section of one application, text values only.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // The stored text, or defaultText when the key is absent.
    virtual QString getSetting(const QString& key, const QString& defaultText) const = 0;
    // Creates or replaces the value; it is on disk when this returns, if the disk allows.
    virtual void saveSetting(const QString& key, const QString& text) = 0;
};

} // namespace rw
