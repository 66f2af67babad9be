// setup/ui/PlaceholderWizardPages.hpp
//
// Plain stand-ins for steps 4 to 7 until their full pages exist: each shows
// the shared step frame and a simple form or summary, writes the same context
// fields as the full page and reports through the same signals, so the wizard
// can be walked from market to launch. Steps 1 to 3 are the real pages
// (replay_setup_page_factory).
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
    [[nodiscard]] virtual std::vector<WizardDatasetChoice> datasets(const std::string& market,
                                                                    const std::string& symbol) = 0;
};

//! Stand-ins for steps 4 to 7 over `library`, which must outlive every page
//! made; the market, symbol and dataset entries stay empty.
[[nodiscard]] WizardPageFactory placeholder_page_factory(WizardLibraryPort& library);

//! The text each stand-in page shows under its heading.
inline constexpr const char* PLACEHOLDER_NOTE =
    "This step shows a simplified view; the full step page is not available in this build.";

}  // namespace tav::setup_ui
