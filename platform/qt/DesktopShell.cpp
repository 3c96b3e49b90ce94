/*
 * Opens a URL through Qt's desktop services and reports whether that worked.
 */
#include "DesktopShell.h"

#include <QDesktopServices>

namespace rw {

bool DesktopShell::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace rw
