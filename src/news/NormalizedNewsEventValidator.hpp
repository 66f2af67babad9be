// news/NormalizedNewsEventValidator.hpp
//
// Decides whether a batch of normalised events may be stored. Every finding
// goes into the report (in the order found); the validator itself never
// throws and never changes an event. Warnings never make a batch fail.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "news/NormalizedNewsEvent.hpp"

namespace tav::news {

struct ValidationIssue {
    std::string code;
    std::string message;
    //! The event's internal_event_id; absent when that is empty.
    std::optional<std::string> event_id;

    friend bool operator==(const ValidationIssue&, const ValidationIssue&) = default;
};

struct ValidationReport {
    bool passed = true;
    std::vector<ValidationIssue> errors;
    std::vector<ValidationIssue> warnings;
    int checked_events = 0;

    [[nodiscard]] std::vector<std::string> error_codes() const;
    [[nodiscard]] std::vector<std::string> warning_codes() const;

    friend bool operator==(const ValidationReport&, const ValidationReport&) = default;
};

class NormalizedNewsEventValidator {
public:
    //! The report of one event; the same as validate_many over that event.
    [[nodiscard]] ValidationReport validate(const NormalizedNewsEvent& event) const;
    //! Each event's own rules, then the rules across the batch (duplicate identities).
    [[nodiscard]] ValidationReport validate_many(std::span<const NormalizedNewsEvent> events) const;
};

}  // namespace tav::news
