// The desktop opener hands the desktop nothing but https pages.
#include "providers/ui/DesktopBrowserOpener.hpp"

#include <gtest/gtest.h>

#include "providers/interactive_authentication/InteractiveAuthenticationErrors.hpp"

namespace tav::providers {
namespace {

TEST(DesktopBrowserOpener, RefusesEveryAddressButHttps) {
    for (const char* url : {"http://kite.example/connect/login", "file:///etc/passwd", "javascript:alert(1)",
                            "tavrello://login", "", "https://", "HTTPS://bad host/"}) {
        SCOPED_TRACE(url);
        try {
            (void)open_in_default_browser(url);
            ADD_FAILURE() << "opened";
        } catch (const BrowserLaunchError& failure) {
            EXPECT_EQ(failure.category(), "browser_launch_failed");
        }
    }
}

}  // namespace
}  // namespace tav::providers
