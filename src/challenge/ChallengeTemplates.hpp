// challenge/ChallengeTemplates.hpp
//
// The read-only catalogue of prepared rule sets the configuration dialog
// offers, shipped with the program as "data/prop_firm_templates.json" beside
// its modules. Limits are percentages of the account size. The catalogue must
// hold one free-form ("custom") template whose limits the user types.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Json.hpp"

namespace tav::challenge {

struct ChallengeTemplate {
    std::string template_id;
    std::string name;
    std::optional<double> profit_target_percent;
    std::optional<double> daily_loss_percent;
    std::optional<double> max_drawdown_percent;
    std::string drawdown_policy = "TRAILING";
    int minimum_trading_days = 0;
    //! None: no limit.
    std::optional<int> maximum_trading_days;
    //! The n of 1:n.
    int leverage = 100;
    //! The free-form template.
    bool custom = false;

    //! Reads one template object. Throws core::ValueError "Challenge template
    //! requires id and name." for a blank id or name, the policy error, and
    //! core::ValueError / core::TypeError for values that are no numbers.
    [[nodiscard]] static ChallengeTemplate from_dict(const core::Json& mapping);

    bool operator==(const ChallengeTemplate&) const = default;
};

//! "data/prop_firm_templates.json" in the folder of the program's modules.
[[nodiscard]] std::filesystem::path challenge_template_data_path();

//! The templates of the file, in file order. Throws core::FileNotFoundError
//! naming the path for a missing file, core::ValueError for a file that is
//! not JSON, not an object, has no templates list ("Challenge template file
//! must contain a templates list."), holds a template that is no object or
//! none that is custom ("Challenge template file must include a Custom
//! template."), and the errors of `ChallengeTemplate::from_dict`.
[[nodiscard]] std::vector<ChallengeTemplate> load_challenge_templates(
    const std::filesystem::path& path = challenge_template_data_path());

}  // namespace tav::challenge
