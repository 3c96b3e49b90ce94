#pragma once

#include <QUrl>

namespace rw {

// The desktop's own handlers: the browser for web addresses, the file manager for folders.
class Shell
{
public:
    virtual ~Shell() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};

} // namespace rw
