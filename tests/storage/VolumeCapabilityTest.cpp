#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "storage/volume_capability.hpp"

namespace tav::storage {
namespace {

using core::CandleSeries;
using core::MISSING_VALUE;

const char* const INACTIVE_NOTE = "Legacy volume had no explicit semantics or observed activity.";
const char* const ACTIVE_NOTE = "Legacy non-zero volume retained with unknown provenance.";

CandleSeries candles_with_volume(const std::vector<double>& volume) {
    CandleSeries s;
    for (std::size_t i = 0; i < volume.size(); ++i) {
        s.append(core::from_epoch_us(static_cast<long long>(i) * 60'000'000LL), 1.0, 1.0, 1.0, 1.0, volume[i]);
    }
    return s;
}

TEST(VolumeCapability, KeyFormHasTheSixKeysInOrder) {
    const VolumeCapability real(VolumeSemantics::REAL_EXCHANGE_VOLUME, "volume", VolumeQuality::PROVIDER_DECLARED,
                                "shares", "from the exchange");
    EXPECT_EQ(real.to_dict().dump(),
              R"({"volume_available":true,"volume_semantics":"real_exchange_volume","volume_source_field":"volume",)"
              R"("volume_quality":"provider_declared","volume_unit":"shares","volume_note":"from the exchange"})");
    EXPECT_EQ(VolumeCapability{}.to_dict().dump(),
              R"({"volume_available":false,"volume_semantics":"unavailable","volume_source_field":null,)"
              R"("volume_quality":"unknown","volume_unit":null,"volume_note":""})");
    EXPECT_TRUE(real.additive());
    EXPECT_EQ(VolumeCapability::from_metadata(real.to_dict()), real);
}

TEST(VolumeCapability, FromMetadataReadsLenientlyAndNeverFails) {
    struct Case {
        const char* name;
        MetadataValue input;
        VolumeCapability expected;
    };
    const std::vector<Case> cases = {
        {"only the available flag", {{"volume_available", true}}, VolumeCapability{}},
        {"semantics of no value", {{"volume_semantics", nullptr}, {"volume_note", "ignored"}}, VolumeCapability{}},
        {"unknown quality",
         {{"volume_semantics", "tick_volume"}, {"volume_quality", "excellent"}},
         VolumeCapability(VolumeSemantics::TICK_VOLUME)},
        {"member name is no value", {{"volume_semantics", "TICK_VOLUME"}, {"volume_note", "n"}},
         VolumeCapability(VolumeSemantics::UNAVAILABLE, std::nullopt, VolumeQuality::UNKNOWN, std::nullopt, "n")},
        {"blank texts are no value",
         {{"volume_semantics", "tick_count"}, {"volume_source_field", "   "}, {"volume_unit", " ticks "},
          {"volume_quality", ""}, {"volume_note", nullptr}},
         VolumeCapability(VolumeSemantics::TICK_COUNT, std::nullopt, VolumeQuality::UNKNOWN, "ticks")},
        {"not an object", MetadataValue::array({1, 2}), VolumeCapability{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VolumeCapability::from_metadata(c.input), c.expected);
    }
    const MetadataMap unknown_semantics{{"volume_semantics", "quotes"}, {"volume_available", true}};
    EXPECT_FALSE(VolumeCapability::from_metadata(unknown_semantics).to_dict()["volume_available"].get<bool>());
    EXPECT_EQ(VolumeCapability::from_metadata(nullptr), VolumeCapability{});
}

TEST(VolumeCapability, LegacyInferenceOfVolumeColumns) {
    struct Case {
        const char* name;
        std::vector<double> volume;
        bool available;
    };
    const std::vector<Case> cases = {
        {"all zeros", {0.0, 0.0, 0.0}, false},
        {"all missing", {MISSING_VALUE, MISSING_VALUE}, false},
        {"zeros and missing", {0.0, MISSING_VALUE}, false},
        {"one non-zero value", {0.0, MISSING_VALUE, 3.0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto capability = infer_legacy_volume_capability(candles_with_volume(c.volume));
        if (c.available) {
            EXPECT_EQ(capability, VolumeCapability(VolumeSemantics::DERIVED_ACTIVITY, "volume",
                                                   VolumeQuality::UNKNOWN, std::nullopt, ACTIVE_NOTE));
        } else {
            EXPECT_EQ(capability, VolumeCapability(VolumeSemantics::UNAVAILABLE, std::nullopt,
                                                   VolumeQuality::UNKNOWN, std::nullopt, INACTIVE_NOTE));
        }
    }
    EXPECT_EQ(infer_legacy_volume_capability(CandleSeries{}), VolumeCapability{});
    EXPECT_EQ(dataframe_volume_capability(static_cast<const CandleSeries*>(nullptr)), VolumeCapability{});
}

TEST(VolumeCapability, DeclaredAttributeWinsOverTheDataAndSurvivesSlicing) {
    CandleSeries s = candles_with_volume({5.0, 6.0, 7.0});
    EXPECT_TRUE(dataframe_volume_capability(&s).available());  // legacy rule: non-zero volume
    EXPECT_EQ(indicator_volume_status("OBV", s), std::nullopt);

    const VolumeCapability declared(VolumeSemantics::UNAVAILABLE, std::nullopt, VolumeQuality::UNKNOWN,
                                    std::nullopt, "quotes only");
    apply_volume_capability(s, declared);
    EXPECT_EQ(s.attributes().at("volume_semantics"), "unavailable");
    EXPECT_EQ(s.attributes().at("volume_note"), "quotes only");
    const CandleSeries cut = s.slice(1, 2);
    EXPECT_EQ(dataframe_volume_capability(&cut), declared);
    for (const char* type : {"OBV", "obv", "Vwap", "mfi"}) {
        EXPECT_EQ(indicator_volume_status(type, cut), VOLUME_UNAVAILABLE_MESSAGE) << type;
    }
    EXPECT_EQ(indicator_volume_status("RSI", cut), std::nullopt);
    EXPECT_EQ(indicator_volume_status("RSI", CandleSeries{}), std::nullopt);
}

TEST(VolumeCapability, EnsureVolumeColumnAddsMissingEntriesAndRecordsTheCapability) {
    core::TickSeries ticks;
    ticks.append(core::from_epoch_us(0), 1.0, 1.2);
    ticks.append(core::from_epoch_us(1), 1.1, 1.3);
    ensure_volume_column(ticks);
    ASSERT_TRUE(ticks.has_volume());
    EXPECT_TRUE(std::isnan(ticks.volumes()[0]) && std::isnan(ticks.volumes()[1]));
    EXPECT_EQ(dataframe_volume_capability(&ticks), VolumeCapability{});
    EXPECT_EQ(indicator_volume_status("VWMA", ticks), VOLUME_UNAVAILABLE_MESSAGE);

    const VolumeCapability derived(VolumeSemantics::DERIVED_ACTIVITY, "bid_volume+ask_volume",
                                   VolumeQuality::PROVIDER_DECLARED);
    CandleSeries zeros = candles_with_volume({0.0, 0.0});
    ensure_volume_column(zeros, derived);
    EXPECT_EQ(zeros.volumes()[0], 0.0);
    EXPECT_EQ(dataframe_volume_capability(&zeros), derived);
    EXPECT_EQ(zeros.attributes().at("volume_source_field"), "bid_volume+ask_volume");
}

}  // namespace
}  // namespace tav::storage
