// app/shell_helpers.hpp
//
// Small operations the shell's windows and its start-up share: the account
// currencies and forex symbols offered to the rest of the system, the launch
// eligibility of a dataset, the application icon and the start-up splash.
#pragma once

#include <QPixmap>
#include <memory>
#include <string>
#include <vector>

#include "storage/MarketDatasetInfo.hpp"

class QSplashScreen;
class QWidget;

namespace tav::app {

//! The account currencies replay setup offers, in the fixed order.
[[nodiscard]] const std::vector<std::string>& supported_forex_account_currencies();

//! The forex symbols the currency graph is built over, sorted. The built-in
//! snapshot of the conversion side serves until the Dukascopy catalogue, with
//! its cached list, takes its place.
[[nodiscard]] std::vector<std::string> canonical_supported_forex_symbols();

//! The launch eligibility of one dataset.
struct DatasetHealth {
    bool replayable = false;
    std::string status;  //!< "Passed", "Notice", "Warning" or "Error"
    std::vector<std::string> notices;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};
inline constexpr const char* DATASET_FILE_NOT_AVAILABLE = "Dataset file is not available.";

//! The file must exist; a tick dataset in a ".vaza" file is inspected, and the
//! inspection's verdict then replaces the basic one. Never throws.
[[nodiscard]] DatasetHealth replay_dataset_health(const storage::MarketDatasetInfo& dataset);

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
