// setup/ui/PlaceholderWizardPages.hpp
//
// Plain stand-ins for the seven step pages until the full pages exist: each
// shows the shared step frame and a simple list or summary, writes the same
// context fields as the full page and reports through the same signals, so
// the wizard can be walked from market to launch.
#pragma once

#include <string>
#include <vector>

#include "setup/ui/WizardPages.hpp"

namespace tav::setup_ui {

//! One library dataset as the stand-in pages list it.
struct WizardDatasetChoice {
    std::string path;
    std::string label;
    bool ready = false;
    std::string replay_mode;
    std::string timeframe;
    //! "yyyy-MM-dd".
    std::string start_date;
};

//! The library as the stand-in pages read it.
class WizardLibraryPort {
public:
    virtual ~WizardLibraryPort() = default;
    //! Market display names that have downloaded data.
    [[nodiscard]] virtual std::vector<std::string> markets() = 0;
    [[nodiscard]] virtual std::vector<std::string> symbols(const std::string& market) = 0;
    [[nodiscard]] virtual std::vector<WizardDatasetChoice> datasets(const std::string& market,
                                                                    const std::string& symbol) = 0;
};

//! Pages over `library`, which must outlive every page made.
[[nodiscard]] WizardPageFactory placeholder_page_factory(WizardLibraryPort& library);

//! The text each stand-in page shows under its heading.
inline constexpr const char* PLACEHOLDER_NOTE =
    "This step shows a simplified view; the full step page is not available in this build.";

}  // namespace tav::setup_ui
