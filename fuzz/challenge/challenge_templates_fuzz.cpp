// The catalogue of prepared rule sets shipped as "data/prop_firm_templates.json",
// which a user may edit. A file that cannot be used ends in the loader's own
// errors (ValueError, TypeError, FileNotFoundError); every template it gives
// reads back from its own form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "challenge/ChallengeTemplates.hpp"
#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        // The catalogue the program ships, and a small one with every field.
        const char* root = std::getenv("TAV_ROOT");
        tav::fuzz::copy_seed(root != nullptr ? std::filesystem::path(root) / "resources" / "challenge" /
                                                   "prop_firm_templates.json"
                                             : tav::challenge::challenge_template_data_path(),
                             folder / "shipped.json");
        tav::fuzz::write_seed(folder / "prop_firm_templates.json",
                              R"({"templates": [)"
                              R"({"id": "ftmo_100k", "name": "Two-Step 100k", "profit_target_percent": 10,)"
                              R"( "daily_loss_percent": 5, "max_drawdown_percent": 10, "drawdown_policy": "STATIC",)"
                              R"( "minimum_trading_days": 4, "maximum_trading_days": 30, "leverage": 100},)"
                              R"({"id": "custom", "name": "Custom", "custom": true, "profit_target_percent": null}]})");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tav;
    const auto path = tav::fuzz::input_file(data, size, "prop_firm_templates.json");
    fuzz::allow_errors<core::ValueError, core::TypeError, core::FileNotFoundError>(
        [&] { (void)challenge::load_challenge_templates(path); });
    return 0;
}
