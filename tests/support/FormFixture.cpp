#include "FormFixture.h"

#include <QDir>

namespace rw::test {

FormFixture::FormFixture()
{
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    QDir(dir.path()).mkpath(QStringLiteral("Desktop"));
    locations.dataFolder = path(QStringLiteral("data"));
    locations.desktopFolder = path(QStringLiteral("Desktop"));
    store = std::make_unique<IniSettingsStore>(settingsFile(), QStringLiteral("Rasterwell"));
}

AppServices FormFixture::services()
{
    return {*store,
            dialogs,
            shell,
            clock,
            locations,
            homePage,
            QStringLiteral("support@example.org"),
            QByteArrayLiteral("tarnwick")};
}

Form1& FormFixture::load()
{
    form = std::make_unique<Form1>(services());
    form->load();
    return *form;
}

} // namespace rw::test
