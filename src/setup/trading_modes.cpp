// setup/trading_modes.cpp
#include "setup/trading_modes.hpp"

namespace tav::setup {

const std::array<TradingModeInfo, 3> MODES{{
    {std::string(TRAINING_MODE),
     "TR",
     "Designed for learning and strategy development.",
     {"Beginner friendly", "Unlimited practice", "No challenge evaluation", "Ideal for education"},
     "Practice execution, learn replay controls and develop strategies without evaluation rules.",
     {"Simple operating mode", "No prop firm restrictions", "Good for repeat practice"},
     {"Does not model challenge scoring", "Detailed account conditions are configured later"},
     "New users, education, strategy development and open-ended practice."},
    {std::string(REALISTIC_MODE),
     "RL",
     "Simulate live trading conditions.",
     {"Real spread", "Commission", "Slippage", "Margin", "Swap", "Stop Out"},
     "Replay with normal trading mechanics while keeping challenge evaluation disabled.",
     {"Closer to live execution", "Uses account and environment settings from Step 6"},
     {"No prop firm targets", "Actual execution values are configured in Step 6"},
     "Traders validating strategy behavior under realistic market costs and account rules."},
    {std::string(PROP_FIRM_CHALLENGE_MODE),
     "PF",
     "Trade under prop firm evaluation rules.",
     {"Daily loss limit", "Maximum drawdown", "Profit target", "Trading day tracking", "Challenge evaluation"},
     "Replay while measuring decisions against a configured prop firm challenge profile.",
     {"Uses existing challenge rules", "Tracks evaluation progress", "Connects to challenge reporting"},
     {"Requires a challenge profile", "Account settings are governed by the selected challenge"},
     "Users preparing for funded account evaluations or reviewing challenge discipline."},
}};

const TradingModeInfo* find_trading_mode(std::string_view mode) noexcept {
    for (const TradingModeInfo& info : MODES) {
        if (info.mode == mode) {
            return &info;
        }
    }
    return nullptr;
}

std::string dash_lines(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) {
            text += '\n';
        }
        text += "- " + item;
    }
    return text;
}

}  // namespace tav::setup
