// providers/ui/DesktopBrowserOpener.hpp
//
// Opens a broker's login page in the desktop's default browser. Only https
// pages are opened: any other address (a file, a custom scheme handler, plain
// http) is refused with BrowserLaunchError before the desktop sees it.
#pragma once

#include <string>

namespace tav::providers {

//! True when the desktop accepted the page; BrowserLaunchError for a non-https address.
bool open_in_default_browser(const std::string& url);

//! Makes `open_in_default_browser` the opener of every login runner given none.
void install_desktop_browser_opener();

}  // namespace tav::providers
