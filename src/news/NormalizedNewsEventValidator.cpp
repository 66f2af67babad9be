#include "news/NormalizedNewsEventValidator.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/IsoTime.hpp"

namespace tav::news {

namespace {

constexpr std::array<std::string_view, 4> VALUE_SLOT_NAMES = {"actual", "forecast", "previous", "revised"};

struct ProviderRelease {
    std::string_view provider_key;
    std::string_view provider_release_id;
    friend bool operator==(const ProviderRelease&, const ProviderRelease&) = default;
};

struct ProviderReleaseHash {
    std::size_t operator()(const ProviderRelease& key) const noexcept {
        const std::hash<std::string_view> hash;
        return hash(key.provider_key) * 31 + hash(key.provider_release_id);
    }
};

bool is_blank(std::string_view text) noexcept {
    return core::trim_ascii(text).empty();
}

bool has_exact_value_slots(const NewsValueSlots& values) noexcept {
    if (values.size() != VALUE_SLOT_NAMES.size()) {
        return false;
    }
    for (const std::string_view name : VALUE_SLOT_NAMES) {
        if (!values.contains(name)) {
            return false;
        }
    }
    return true;
}

bool marks_a_revision(RevisionStatus status) noexcept {
    switch (status) {
        case RevisionStatus::UPDATED:
        case RevisionStatus::CORRECTED:
        case RevisionStatus::REVISED:
        case RevisionStatus::CANCELLED:
        case RevisionStatus::DELETED:
            return true;
        case RevisionStatus::ORIGINAL:
        case RevisionStatus::UNKNOWN:
            return false;
    }
    return false;
}

class ReportBuilder {
public:
    explicit ReportBuilder(ValidationReport& report) : report_(report) {}

    void start(const NormalizedNewsEventFields& event) { event_ = &event; }
    void error(std::string code, std::string message) {
        report_.errors.push_back({std::move(code), std::move(message), event_id()});
    }
    void warning(std::string code, std::string message) {
        report_.warnings.push_back({std::move(code), std::move(message), event_id()});
    }

private:
    // Copied only into an issue: most events have none.
    [[nodiscard]] std::optional<std::string> event_id() const {
        if (event_ == nullptr || event_->internal_event_id.empty()) {
            return std::nullopt;
        }
        return event_->internal_event_id;
    }

    ValidationReport& report_;
    const NormalizedNewsEventFields* event_ = nullptr;
};

void check_event(const NormalizedNewsEventFields& event, ReportBuilder& out) {
    const std::pair<std::string_view, const std::string*> required[] = {
        {"internal_event_id", &event.internal_event_id},
        {"release_id", &event.release_id},
        {"provider_key", &event.provider_key},
        {"provider_event_id", &event.provider_event_id},
        {"provider_release_id", &event.provider_release_id},
        {"title", &event.title},
        {"currency", &event.currency},
        {"source_timezone", &event.source_timezone},
    };
    for (const auto& [name, value] : required) {
        if (is_blank(*value)) {
            out.error("missing-" + std::string(name), std::string(name) + " is required.");
        }
    }
    const std::string_view schema = event.schema_version;
    if (schema.substr(0, schema.find('.')) != "1") {
        out.error("unsupported-schema-version", "Only DOZA v1 events are supported.");
    }
    if (event.time_status == NewsTimeStatus::SCHEDULED) {
        if (!event.scheduled_utc) {
            out.error("missing-scheduled-utc", "Scheduled events require scheduled_utc.");
        }
    } else if (event.scheduled_utc) {
        out.error("fake-timestamp", "Non-scheduled events must not carry invented scheduled_utc values.");
    }
    if (event.time_status == NewsTimeStatus::UNKNOWN && event.local_time && !event.local_time->empty()) {
        out.warning("unknown-time-has-local-time", "Unknown-time event has local_time text.");
    }
    if (event.impact == NormalizedImpact::UNKNOWN) {
        out.warning("unknown-impact", "Provider impact could not be normalized.");
    }
    if (event.utc_offset_minutes && (*event.utc_offset_minutes < -840 || *event.utc_offset_minutes > 840)) {
        out.error("invalid-utc-offset", "UTC offset is outside valid range.");
    }
    if (!has_exact_value_slots(event.values)) {
        out.error("invalid-value-slots", "Values must contain actual, forecast, previous, and revised.");
    }
}

}  // namespace

std::vector<std::string> ValidationReport::error_codes() const {
    std::vector<std::string> codes;
    codes.reserve(errors.size());
    for (const ValidationIssue& issue : errors) {
        codes.push_back(issue.code);
    }
    return codes;
}

std::vector<std::string> ValidationReport::warning_codes() const {
    std::vector<std::string> codes;
    codes.reserve(warnings.size());
    for (const ValidationIssue& issue : warnings) {
        codes.push_back(issue.code);
    }
    return codes;
}

ValidationReport NormalizedNewsEventValidator::validate(const NormalizedNewsEvent& event) const {
    return validate_many(std::span<const NormalizedNewsEvent>(&event, 1));
}

ValidationReport NormalizedNewsEventValidator::validate_many(std::span<const NormalizedNewsEvent> events) const {
    ValidationReport report;
    report.checked_events = static_cast<int>(events.size());
    ReportBuilder out(report);
    // Views into the events, which outlive this call.
    std::unordered_set<std::string_view> internal_ids;
    std::unordered_set<std::string_view> release_ids;
    std::unordered_map<ProviderRelease, std::string_view, ProviderReleaseHash> latest_release_of;
    internal_ids.reserve(events.size());
    release_ids.reserve(events.size());
    latest_release_of.reserve(events.size());
    for (const NormalizedNewsEvent& built : events) {
        const NormalizedNewsEventFields& event = built.fields();
        out.start(event);
        check_event(event, out);
        if (!internal_ids.insert(event.internal_event_id).second) {
            out.error("duplicate-internal-event-id", "Duplicate internal_event_id.");
        }
        if (!release_ids.insert(event.release_id).second) {
            out.error("duplicate-release-id", "Duplicate release_id.");
        }
        const ProviderRelease key{event.provider_key, event.provider_release_id};
        const auto [earlier, first] = latest_release_of.try_emplace(key, event.release_id);
        if (!first) {
            if (!earlier->second.empty() && !marks_a_revision(event.revision_status)) {
                out.error("duplicate-provider-release-id", "Duplicate provider release without revision status.");
            }
            earlier->second = event.release_id;
        }
    }
    report.passed = report.errors.empty();
    return report;
}

}  // namespace tav::news
