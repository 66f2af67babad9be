#include "providers/ui/DesktopBrowserOpener.hpp"

#include <QDesktopServices>
#include <QUrl>

#include "providers/interactive_authentication/InteractiveAuthenticationErrors.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationRunner.hpp"

namespace tav::providers {

bool open_in_default_browser(const std::string& url) {
    require_https_login_page(url);
    const QUrl page(QString::fromStdString(url), QUrl::StrictMode);
    if (!page.isValid() || page.host().isEmpty()) {
        throw BrowserLaunchError("The broker login page must be an https address.");
    }
    return QDesktopServices::openUrl(page);
}

void install_desktop_browser_opener() { set_default_browser_opener(&open_in_default_browser); }

}  // namespace tav::providers
