// app/shell_helpers.hpp
//
// Small operations the shell's windows and its start-up share: the account
// currencies and forex symbols offered to the rest of the system, the
// application icon and the start-up splash. (The launch eligibility of a
// dataset is the setup's replay_dataset_health.)
#pragma once

#include <QPixmap>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>


class QSplashScreen;
class QWidget;

namespace tav::app {

//! The account currencies replay setup offers, in the fixed order.
[[nodiscard]] const std::vector<std::string>& supported_forex_account_currencies();

//! The forex symbols the currency graph is built over, sorted: the Dukascopy
//! catalogue's built-in pairs with those of its cache file
//! "dukascopy_forex_catalog.json" in `config_folder`. Nothing is fetched.
[[nodiscard]] std::vector<std::string> canonical_supported_forex_symbols(const std::filesystem::path& config_folder);

//! Gives `window` the application's window icon when one is set.
void apply_app_icon(QWidget& window);
//! Sets the application's window icon: the .ico file, else the PNG, else none.
//! Returns whether an icon was set.
bool install_application_icon();

//! The drawn 760 x 440 splash used when no splash image loads.
[[nodiscard]] QPixmap drawn_splash_pixmap();
//! The start-up splash, not yet shown: the splash image, else the drawn one;
//! frameless, on top, with the application icon.
[[nodiscard]] std::unique_ptr<QSplashScreen> create_startup_splash();

}  // namespace tav::app
