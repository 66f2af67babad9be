#include <gtest/gtest.h>

#include "news/NormalizedNewsEventValidator.hpp"
#include "news/NewsFixtures.hpp"

namespace tav::news {
namespace {

using test::changed;
using test::cpi_raw;
using test::normalized;
using Codes = std::vector<std::string>;

ValidationReport validate_one(const NormalizedNewsEvent& event) {
    return NormalizedNewsEventValidator().validate(event);
}

TEST(NewsValidator, SingleEventRules) {
    const NormalizedNewsEvent good = normalized(cpi_raw());
    const ValidationReport clean = validate_one(good);
    EXPECT_TRUE(clean.passed);
    EXPECT_EQ(clean.checked_events, 1);
    EXPECT_TRUE(clean.errors.empty());
    EXPECT_TRUE(clean.warnings.empty());

    struct Case {
        const char* what;
        std::function<void(NormalizedNewsEventFields&)> change;
        Codes errors;
        Codes warnings;
    };
    const Case cases[] = {
        {"blank title and currency",
         [](auto& e) {
             e.title = "  ";
             e.currency = "";
         },
         {"missing-title", "missing-currency"}, {}},
        {"schema 1.4.0", [](auto& e) { e.schema_version = "1.4.0"; }, {}, {}},
        {"schema 2.0.0", [](auto& e) { e.schema_version = "2.0.0"; }, {"unsupported-schema-version"}, {}},
        {"schema 10", [](auto& e) { e.schema_version = "10"; }, {"unsupported-schema-version"}, {}},
        {"scheduled without instant", [](auto& e) { e.scheduled_utc.reset(); }, {"missing-scheduled-utc"}, {}},
        {"tentative with instant", [](auto& e) { e.time_status = NewsTimeStatus::TENTATIVE; }, {"fake-timestamp"}, {}},
        {"unknown time with local time",
         [](auto& e) {
             e.time_status = NewsTimeStatus::UNKNOWN;
             e.scheduled_utc.reset();
         },
         {}, {"unknown-time-has-local-time"}},
        {"unknown impact", [](auto& e) { e.impact = NormalizedImpact::UNKNOWN; }, {}, {"unknown-impact"}},
        {"offset 840", [](auto& e) { e.utc_offset_minutes = 840; }, {}, {}},
        {"offset -840", [](auto& e) { e.utc_offset_minutes = -840; }, {}, {}},
        {"offset 841", [](auto& e) { e.utc_offset_minutes = 841; }, {"invalid-utc-offset"}, {}},
        {"no revised slot", [](auto& e) { e.values.erase("revised"); }, {"invalid-value-slots"}, {}},
        {"an extra slot", [](auto& e) { e.values["consensus"] = {}; }, {"invalid-value-slots"}, {}},
    };
    for (const Case& c : cases) {
        const ValidationReport report = validate_one(changed(good, c.change));
        EXPECT_EQ(report.error_codes(), c.errors) << c.what;
        EXPECT_EQ(report.warning_codes(), c.warnings) << c.what;
        EXPECT_EQ(report.passed, c.errors.empty()) << c.what;
    }
}

TEST(NewsValidator, IssuesCarryMessagesAndTheEventId) {
    const NormalizedNewsEvent broken = changed(normalized(cpi_raw()), [](auto& e) {
        e.internal_event_id = "";
        e.title = "";
    });
    const ValidationReport report = validate_one(broken);
    ASSERT_EQ(report.error_codes(), (Codes{"missing-internal_event_id", "missing-title"}));
    EXPECT_EQ(report.errors[1].message, "title is required.");
    EXPECT_FALSE(report.errors[1].event_id);

    const NormalizedNewsEvent offset = changed(normalized(cpi_raw()), [](auto& e) { e.utc_offset_minutes = -900; });
    const ValidationReport offset_report = validate_one(offset);
    ASSERT_EQ(offset_report.errors.size(), 1U);
    EXPECT_EQ(offset_report.errors[0],
              (ValidationIssue{"invalid-utc-offset", "UTC offset is outside valid range.", offset->internal_event_id}));
}

TEST(NewsValidator, BatchRules) {
    const NormalizedNewsEventValidator validator;
    const NormalizedNewsEvent first = normalized(cpi_raw());
    const auto with_ids = [&](std::string internal, std::string release, RevisionStatus status) {
        return changed(first, [&](auto& e) {
            e.internal_event_id = internal;
            e.release_id = release;
            e.revision_status = status;
        });
    };

    EXPECT_TRUE(validator.validate_many({}).passed);

    // The same release twice.
    const std::vector<NormalizedNewsEvent> twice = {first, first};
    EXPECT_EQ(validator.validate_many(twice).error_codes(),
              (Codes{"duplicate-internal-event-id", "duplicate-release-id", "duplicate-provider-release-id"}));

    // A revision of one provider release with its own identities passes.
    const std::vector<NormalizedNewsEvent> revised = {first, with_ids("doza:event:v1:b", "doza:release:v1:b",
                                                                       RevisionStatus::REVISED)};
    const ValidationReport revised_report = validator.validate_many(revised);
    EXPECT_TRUE(revised_report.passed);
    EXPECT_EQ(revised_report.checked_events, 2);

    // Without a revision status the second publication of the release is refused.
    const std::vector<NormalizedNewsEvent> unmarked = {first, with_ids("doza:event:v1:b", "doza:release:v1:b",
                                                                        RevisionStatus::ORIGINAL)};
    EXPECT_EQ(validator.validate_many(unmarked).error_codes(), (Codes{"duplicate-provider-release-id"}));

    // The provider release remembers the latest release id: after one with an empty id,
    // the next publication is not a duplicate of it.
    const std::vector<NormalizedNewsEvent> after_empty = {
        with_ids("doza:event:v1:a", "", RevisionStatus::ORIGINAL),
        with_ids("doza:event:v1:b", "doza:release:v1:b", RevisionStatus::ORIGINAL),
    };
    EXPECT_EQ(validator.validate_many(after_empty).error_codes(), (Codes{"missing-release_id"}));
    const std::vector<NormalizedNewsEvent> empty_later = {
        first,
        with_ids("doza:event:v1:b", "", RevisionStatus::REVISED),
        with_ids("doza:event:v1:c", "doza:release:v1:c", RevisionStatus::ORIGINAL),
    };
    EXPECT_EQ(validator.validate_many(empty_later).error_codes(), (Codes{"missing-release_id"}));
}

}  // namespace
}  // namespace tav::news
