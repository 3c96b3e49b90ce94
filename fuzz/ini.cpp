// The settings file's reader and writer: any file, any of our keys, any text. Writing one setting
// must read back, leave every other setting and every byte outside the section as it was,
// and a value must come back from its INI form as it went in.
#include "FuzzInput.h"
#include "base/Settings.h"
#include "platform/IniDocument.h"
#include "support/IniChecks.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The file, the key and the text, cut at NUL characters (a settings file has none). The
    // key is one of the program's own, picked by the first byte of its field.
    const auto parts = rw::fuzz::fields(data, size, '\0', 3);
    const QByteArray file(parts[0].data(), qsizetype(parts[0].size()));
    const int pick = parts.size() > 1 && !parts[1].empty() ? std::uint8_t(parts[1][0]) : 0;
    const QString key = rw::settingKey(rw::Setting(pick % (int(rw::Setting::WindowGeometry) + 1)));
    const QString text = parts.size() > 2
                             ? QString::fromUtf8(parts[2].data(), qsizetype(parts[2].size()))
                             : QStringLiteral("/a/");

    const QByteArray stored = rw::iniValue(text);
    const std::optional<QString> back = rw::iniText(stored);
    RW_FUZZ_CHECK(back && *back == text, "the text \"%s\" reads back as \"%s\" from %s",
                  qPrintable(text), back ? qPrintable(*back) : "nothing", stored.constData());
    const QString problem =
        rw::test::iniWriteProblem(file, QStringLiteral("Rasterwell"), key, text);
    RW_FUZZ_CHECK(problem.isEmpty(), "%s, writing %s", qPrintable(problem), qPrintable(key));
    return 0;
}
