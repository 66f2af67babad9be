#include "news/NormalizationHarness.hpp"

#include <algorithm>
#include <variant>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "news/FixtureNewsNormalizer.hpp"
#include "news/NewsJson.hpp"
#include "news/NewsNormalization.hpp"

namespace tav::news {

namespace {

using core::Json;

// Where a path has got to: a record of the event, a timestamp (which offers
// "isoformat") or a plain JSON value (which offers its object's keys).
using PathNode = std::variant<const NormalizedNewsEventFields*, const NewsValueSlots*, const NormalizedNewsValue*,
                              const NormalizedNewsSource*, core::UtcTime, Json>;

PathNode optional_time(const std::optional<core::UtcTime>& time) {
    return time ? PathNode(*time) : PathNode(Json(nullptr));
}

std::optional<PathNode> event_field(const NormalizedNewsEventFields& e, std::string_view name) {
    if (name == "internal_event_id") return Json(e.internal_event_id);
    if (name == "release_id") return Json(e.release_id);
    if (name == "provider_key") return Json(e.provider_key);
    if (name == "provider_event_id") return Json(e.provider_event_id);
    if (name == "provider_release_id") return Json(e.provider_release_id);
    if (name == "title") return Json(e.title);
    if (name == "currency") return Json(e.currency);
    if (name == "country") return Json(e.country);
    if (name == "impact") return enum_json(e.impact);
    if (name == "event_type") return enum_json(e.event_type);
    if (name == "time_status") return enum_json(e.time_status);
    if (name == "local_date") return Json(format_date(e.local_date));
    if (name == "source_timezone") return Json(e.source_timezone);
    if (name == "revision_status") return enum_json(e.revision_status);
    if (name == "values") return &e.values;
    if (name == "source") return &e.source;
    if (name == "created_utc") return e.created_utc;
    if (name == "updated_utc") return e.updated_utc;
    if (name == "scheduled_utc") return optional_time(e.scheduled_utc);
    if (name == "local_time") return optional_json(e.local_time);
    if (name == "utc_offset_minutes") return optional_json(e.utc_offset_minutes);
    if (name == "timezone_confidence") return optional_json(e.timezone_confidence);
    if (name == "normalized_title") return optional_json(e.normalized_title);
    if (name == "category") return optional_json(e.category);
    if (name == "subcategory") return optional_json(e.subcategory);
    if (name == "importance_rank") return optional_json(e.importance_rank);
    if (name == "affected_symbols") return Json(e.affected_symbols);
    if (name == "related_event_ids") return Json(e.related_event_ids);
    if (name == "tags") return Json(e.tags);
    if (name == "notes") return optional_json(e.notes);
    if (name == "provider_revision") return optional_json(e.provider_revision);
    if (name == "deleted_reason") return optional_json(e.deleted_reason);
    if (name == "schema_version") return Json(e.schema_version);
    return std::nullopt;
}

std::optional<PathNode> value_field(const NormalizedNewsValue& v, std::string_view name) {
    if (name == "raw") return optional_json(v.raw);
    if (name == "normalized_text") return optional_json(v.normalized_text);
    if (name == "numeric_value") {
        return v.numeric_value ? Json(v.numeric_value->to_sci_string()) : Json(nullptr);
    }
    if (name == "unit") return optional_json(v.unit);
    if (name == "scale") return optional_json(v.scale);
    if (name == "value_status") return enum_json(v.value_status);
    return std::nullopt;
}

std::optional<PathNode> source_field(const NormalizedNewsSource& s, std::string_view name) {
    if (name == "provider_label") return optional_json(s.provider_label);
    if (name == "detail_url") return optional_json(s.detail_url);
    if (name == "export_url") return optional_json(s.export_url);
    if (name == "raw_payload_ref") return optional_json(s.raw_payload_ref);
    if (name == "raw_payload_hash") return optional_json(s.raw_payload_hash);
    if (name == "provider_raw") return s.provider_raw;
    return std::nullopt;
}

std::string iso_text(core::UtcTime time) {
    return core::format_iso_utc(time, core::IsoPrecision::AUTO);
}

std::optional<PathNode> step(const PathNode& node, std::string_view name) {
    struct Step {
        std::string_view name;
        std::optional<PathNode> operator()(const NormalizedNewsEventFields* e) const { return event_field(*e, name); }
        std::optional<PathNode> operator()(const NewsValueSlots* slots) const {
            const auto found = slots->find(name);
            return found == slots->end() ? std::nullopt : std::optional<PathNode>(&found->second);
        }
        std::optional<PathNode> operator()(const NormalizedNewsValue* v) const { return value_field(*v, name); }
        std::optional<PathNode> operator()(const NormalizedNewsSource* s) const { return source_field(*s, name); }
        std::optional<PathNode> operator()(core::UtcTime time) const {
            return name == "isoformat" ? std::optional<PathNode>(Json(iso_text(time))) : std::nullopt;
        }
        std::optional<PathNode> operator()(const Json& json) const {
            const Json* member = core::find_key(json, name);
            return member == nullptr ? std::nullopt : std::optional<PathNode>(*member);
        }
    };
    return std::visit(Step{name}, node);
}

Json leaf_json(const PathNode& node) {
    if (const auto* json = std::get_if<Json>(&node)) {
        return *json;
    }
    if (const auto* time = std::get_if<core::UtcTime>(&node)) {
        return Json(iso_text(*time));
    }
    // A whole record is never what a fixture expects; name it so the difference reads well.
    if (std::holds_alternative<const NewsValueSlots*>(node)) return Json("<values>");
    if (std::holds_alternative<const NormalizedNewsValue*>(node)) return Json("<NormalizedNewsValue>");
    if (std::holds_alternative<const NormalizedNewsSource*>(node)) return Json("<NormalizedNewsSource>");
    return Json("<NormalizedNewsEvent>");
}

std::string error_kind(const std::exception& error) {
    if (dynamic_cast<const core::KeyError*>(&error)) return "KeyError";
    if (dynamic_cast<const core::TypeError*>(&error)) return "TypeError";
    if (dynamic_cast<const core::ValueError*>(&error)) return "ValueError";
    if (dynamic_cast<const core::RuntimeError*>(&error)) return "RuntimeError";
    if (dynamic_cast<const core::Error*>(&error)) return "Error";
    return "Exception";
}

NormalizationFixture fixture(std::string name, Json raw, std::vector<std::pair<std::string, Json>> expected,
                             bool expect_valid = true) {
    return {std::move(name), std::move(raw), std::move(expected), expect_valid};
}

std::vector<NormalizationFixture> make_default_fixtures() {
    const Json nfp = {
        {"provider_key", "Fixture"},
        {"internal_event_id", "doza:event:v1:fixture-nfp"},
        {"release_id", "doza:release:v1:fixture-nfp-20260109"},
        {"provider_event_id", "nfp"},
        {"provider_release_id", "nfp-2026-01"},
        {"title", "Non-Farm Employment Change"},
        {"currency", "USD"},
        {"country", "US"},
        {"impact", "High"},
        {"event_type", "economic"},
        {"time_status", "scheduled"},
        {"local_date", "2026-01-09"},
        {"local_time", "08:30"},
        {"source_timezone", "America/New_York"},
    };
    Json nfp_full = nfp;
    nfp_full["forecast"] = "150K";
    nfp_full["previous"] = "175K";
    nfp_full["actual_pending"] = true;
    const auto scheduled = [](std::string title, std::string currency, std::string country, std::string impact,
                              std::string date, std::string time, std::string zone) {
        return Json{{"title", title},       {"currency", currency}, {"country", country},
                    {"impact", impact},     {"time_status", "scheduled"}, {"local_date", date},
                    {"local_time", time},   {"source_timezone", zone}};
    };
    Json missing_forecast = scheduled("Factory Orders", "USD", "US", "Medium", "2026-02-04", "10:00", "America/New_York");
    missing_forecast["previous"] = "0.3%";
    Json missing_previous = scheduled("New Indicator", "CAD", "CA", "Low", "2026-02-05", "08:30", "America/Toronto");
    missing_previous["forecast"] = "1.0%";
    Json missing_actual = scheduled("Retail Sales", "AUD", "AU", "High", "2026-02-06", "11:30", "Australia/Sydney");
    missing_actual["actual_pending"] = true;
    Json revision = scheduled("GDP", "USD", "US", "High", "2026-02-07", "08:30", "America/New_York");
    revision["revision_status"] = "revised";
    revision["provider_revision"] = "rev-2";
    revision["revised"] = "2.2%";

    std::vector<NormalizationFixture> fixtures;
    fixtures.push_back(fixture("scheduled-high-impact", nfp_full,
                               {{"impact", "high"},
                                {"time_status", "scheduled"},
                                {"scheduled_utc.isoformat", "2026-01-09T13:30:00+00:00"}}));
    fixtures.push_back(fixture("tentative-event",
                               {{"title", "Treasury Currency Report"},
                                {"currency", "USD"},
                                {"country", "US"},
                                {"impact", "Medium"},
                                {"event_type", "economic"},
                                {"time_status", "tentative"},
                                {"local_date", "2026-01-10"},
                                {"source_timezone", "America/New_York"}},
                               {{"impact", "medium"}, {"time_status", "tentative"}, {"scheduled_utc", nullptr}}));
    fixtures.push_back(fixture("all-day-event",
                               {{"title", "Bank Holiday"},
                                {"currency", "GBP"},
                                {"country", "GB"},
                                {"impact", "Holiday"},
                                {"event_type", "holiday"},
                                {"time_status", "all_day"},
                                {"local_date", "2026-05-04"},
                                {"source_timezone", "Europe/London"}},
                               {{"impact", "holiday"}, {"event_type", "holiday"}, {"scheduled_utc", nullptr}}));
    fixtures.push_back(fixture("medium-impact",
                               scheduled("PMI", "EUR", "DE", "Medium", "2026-02-02", "09:00", "Europe/Berlin"),
                               {{"impact", "medium"}}));
    fixtures.push_back(fixture("low-impact",
                               scheduled("Consumer Credit", "USD", "US", "Low", "2026-02-03", "15:00",
                                         "America/New_York"),
                               {{"impact", "low"}}));
    fixtures.push_back(fixture("missing-forecast", missing_forecast, {{"values.forecast.value_status", "missing"}}));
    fixtures.push_back(fixture("missing-previous", missing_previous, {{"values.previous.value_status", "missing"}}));
    fixtures.push_back(fixture("missing-actual", missing_actual, {{"values.actual.value_status", "pending"}}));
    fixtures.push_back(fixture("revision", revision,
                               {{"revision_status", "revised"}, {"values.revised.value_status", "available"}}));
    fixtures.push_back(fixture("unknown-time",
                               {{"title", "OPEC Meetings"},
                                {"currency", "GLOBAL"},
                                {"country", ""},
                                {"impact", "Medium"},
                                {"time_status", "unknown"},
                                {"local_date", "2026-02-08"},
                                {"source_timezone", "UTC"}},
                               {{"time_status", "unknown"}, {"scheduled_utc", nullptr}}));
    fixtures.push_back(fixture("malformed-event",
                               {{"title", ""},
                                {"currency", "USD"},
                                {"impact", "High"},
                                {"time_status", "scheduled"},
                                {"local_date", "2026-02-09"},
                                {"source_timezone", "America/New_York"}},
                               {}, false));
    fixtures.push_back(fixture("duplicate-event", nfp,
                               {{"internal_event_id", "doza:event:v1:fixture-nfp"},
                                {"release_id", "doza:release:v1:fixture-nfp-20260109"}}));
    fixtures.push_back(fixture("timezone-edge-case",
                               scheduled("Tokyo CPI", "JPY", "JP", "Low", "2026-02-10", "00:05", "Asia/Tokyo"),
                               {{"scheduled_utc.isoformat", "2026-02-09T15:05:00+00:00"}}));
    fixtures.push_back(fixture("dst-edge-case",
                               scheduled("US CPI", "USD", "US", "High", "2026-03-09", "08:30", "America/New_York"),
                               {{"utc_offset_minutes", -240}, {"scheduled_utc.isoformat", "2026-03-09T12:30:00+00:00"}}));
    return fixtures;
}

}  // namespace

std::vector<std::string> HarnessReport::failed_fixture_names() const {
    std::vector<std::string> names;
    for (const FixtureValidationResult& result : results) {
        if (!result.passed) {
            names.push_back(result.fixture_name);
        }
    }
    return names;
}

const std::vector<NormalizationFixture>& default_normalization_fixtures() {
    static const std::vector<NormalizationFixture> fixtures = make_default_fixtures();
    return fixtures;
}

Json value_at_path(const NormalizedNewsEvent& event, std::string_view path) {
    PathNode node = &event.fields();
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = std::min(path.find('.', start), path.size());
        const std::string_view name = path.substr(start, dot - start);
        auto next = step(node, name);
        if (!next) {
            throw core::KeyError("'" + std::string(path.substr(0, dot)) + "' leads nowhere");
        }
        node = std::move(*next);
        if (dot == path.size()) {
            return leaf_json(node);
        }
        start = dot + 1;
    }
}

NormalizationHarness::NormalizationHarness(std::shared_ptr<const NewsNormalizer> normalizer)
    : normalizer_(normalizer ? std::move(normalizer) : std::make_shared<FixtureNewsNormalizer>()) {}

HarnessReport NormalizationHarness::run(const std::vector<NormalizationFixture>& fixtures,
                                        std::string_view provider_key, std::string_view provider_version) const {
    using namespace std::chrono;
    const ProviderNormalizationContext context{std::string(provider_key), std::string(provider_version),
                                               std::string(DOZA_SCHEMA_VERSION),
                                               core::UtcTime{sys_days{2026y / January / 1}}};
    HarnessReport report;
    for (const NormalizationFixture& fixture : fixtures) {
        FixtureValidationResult result;
        result.fixture_name = fixture.name;
        try {
            NormalizedNewsEvent event = normalizer_->normalize(fixture.raw_event, context);
            ValidationReport validation = validator_.validate(event);
            for (const auto& [path, expected] : fixture.expected) {
                const Json found = value_at_path(event, path);
                if (found != expected) {
                    result.comparison_errors.push_back(path + ": expected " + core::dump_json(expected) + ", got " +
                                                       core::dump_json(found));
                }
            }
            result.passed = validation.passed == fixture.expect_valid && result.comparison_errors.empty();
            result.event = std::move(event);
            result.validation_report = std::move(validation);
        } catch (const std::exception& error) {
            result.comparison_errors.clear();
            result.exception = error_kind(error) + ": " + error.what();
            result.passed = !fixture.expect_valid;
        }
        report.passed = report.passed && result.passed;
        report.results.push_back(std::move(result));
    }
    return report;
}

}  // namespace tav::news
