// news/NormalizationHarness.hpp
//
// Checks a news normaliser against fixtures: raw events with the values their
// normalised events must show and whether those events must pass validation.
// A run never depends on the clock (its generation time is fixed) and never
// throws: every failure is caught into the result of its fixture.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "news/NormalizedNewsEvent.hpp"
#include "news/NormalizedNewsEventValidator.hpp"

namespace tav::news {

struct NormalizationFixture {
    std::string name;
    //! Handed unchanged to the normaliser.
    core::Json raw_event = core::Json::object();
    //! Path ("values.forecast.value_status", "scheduled_utc.isoformat") to the value
    //! expected there, checked in this order; null expects an absent value.
    std::vector<std::pair<std::string, core::Json>> expected;
    //! Whether the normalised event must pass validation.
    bool expect_valid = true;
};

struct FixtureValidationResult {
    std::string fixture_name;
    bool passed = false;
    //! Absent when normalising, validating or a path failed.
    std::optional<NormalizedNewsEvent> event;
    std::optional<ValidationReport> validation_report;
    //! "{path}: expected {value}, got {value}", values as JSON text.
    std::vector<std::string> comparison_errors;
    //! "{kind}: {message}" of the error that stopped the fixture.
    std::optional<std::string> exception;
};

struct HarnessReport {
    bool passed = true;
    std::vector<FixtureValidationResult> results;

    [[nodiscard]] std::vector<std::string> failed_fixture_names() const;
};

//! The fourteen fixtures of the fixture normaliser.
[[nodiscard]] const std::vector<NormalizationFixture>& default_normalization_fixtures();

//! The value at `path` of an event, as JSON: enumerations as their texts, timestamps as
//! their ISO text; "isoformat" of a timestamp gives its ISO text. Throws KeyError for a
//! step that leads nowhere.
[[nodiscard]] core::Json value_at_path(const NormalizedNewsEvent& event, std::string_view path);

class NormalizationHarness {
public:
    //! A FixtureNewsNormalizer when none is given.
    explicit NormalizationHarness(std::shared_ptr<const NewsNormalizer> normalizer = nullptr);

    [[nodiscard]] HarnessReport run(const std::vector<NormalizationFixture>& fixtures,
                                    std::string_view provider_key = "fixture",
                                    std::string_view provider_version = "0.0") const;

private:
    std::shared_ptr<const NewsNormalizer> normalizer_;
    NormalizedNewsEventValidator validator_;
};

}  // namespace tav::news
