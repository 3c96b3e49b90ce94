#pragma once

#include <QByteArray>
#include <QString>

namespace rw::test {

// What went wrong when the settings document writes key = text into a file of these bytes;
// empty when nothing did. The key must read back, every other setting of the section read as
// before, and every byte outside the section stay as it was (a section added at the end may
// only put line breaks before itself). A file the document refuses to read is never written,
// and passes.
QString iniWriteProblem(const QByteArray& before, const QString& section, const QString& key,
                        const QString& text);

} // namespace rw::test
