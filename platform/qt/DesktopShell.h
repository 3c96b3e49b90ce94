/*
 * The Shell that hands each URL to the desktop's own handlers.
 */
#pragma once

#include "../Shell.h"

namespace rw {

class DesktopShell final : public Shell
{
public:
    bool openUrl(const QUrl& url) override;
};

} // namespace rw
