// tests/storage/AuxiliaryDataContractTest.cpp
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/Errors.hpp"
#include "storage/auxiliary_data_contract.hpp"

namespace tav::storage {
namespace {

std::string auxiliary_message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const core::ValueError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no ValueError";
    return {};
}

TEST(SemanticResolution, TickIsTickAndOtherTypesKeepTheTrimmedTimeframe) {
    struct Case {
        RecordTypeValue type;
        std::optional<std::string_view> timeframe;
        std::string expected;
    };
    const Case cases[] = {
        {"tick", "M1", "Tick"},
        {UniversalRecordType::TICK, std::nullopt, "Tick"},
        {"ohlcv", "  H1 ", "H1"},
        {"ohlcv", "", ""},
        {UniversalRecordType::OHLC, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(semantic_resolution(c.type, c.timeframe), c.expected) << c.type.text();
    }
    EXPECT_EQ(auxiliary_message_of([] { (void)semantic_resolution("TICK", "M1"); }),
              "'TICK' is not a valid UniversalRecordType");
}

TEST(AuxiliaryTickContract, TheDefaultContractHoldsForAnySymbol) {
    EXPECT_NO_THROW(DUKASCOPY_AUXILIARY_TICK_CONTRACT.validate("EURUSD"));
    EXPECT_NO_THROW(DUKASCOPY_AUXILIARY_TICK_CONTRACT.validate(""));
}

TEST(AuxiliaryTickContract, MismatchesAreListedInOrderAfterTheWholeContract) {
    AuxiliaryTickContract ohlcv;
    ohlcv.data_type = UniversalRecordType::OHLCV;
    EXPECT_EQ(auxiliary_message_of([&] { ohlcv.validate("USDJPY"); }),
              "Auxiliary conversion source contract mismatch: source=USDJPY; requested semantic type=ohlcv; "
              "provider timeframe=M1; expected semantic resolution=Tick; artifact selector=tick_vaza; "
              "FXCP consumer expects=Tick; differences: requested semantic type=ohlcv; "
              "expected output=Tick, semantic output=M1");

    AuxiliaryTickContract no_timeframe;
    no_timeframe.provider_timeframe = "";
    EXPECT_EQ(auxiliary_message_of([&] { no_timeframe.validate("EURUSD"); }),
              "Auxiliary conversion source contract mismatch: source=EURUSD; requested semantic type=tick; "
              "provider timeframe=; expected semantic resolution=Tick; artifact selector=tick_vaza; "
              "FXCP consumer expects=Tick; differences: provider timeframe=missing");

    AuxiliaryTickContract everything;
    everything.data_type = UniversalRecordType::OHLC;
    everything.provider_timeframe = "H1";
    everything.expected_output_resolution = "";
    everything.artifact_selector = "";
    everything.consumer_resolution = "M1";
    EXPECT_EQ(auxiliary_message_of([&] { everything.validate("GBPUSD"); }),
              "Auxiliary conversion source contract mismatch: source=GBPUSD; requested semantic type=ohlc; "
              "provider timeframe=H1; expected semantic resolution=; artifact selector=; "
              "FXCP consumer expects=M1; differences: requested semantic type=ohlc; provider timeframe=H1; "
              "expected output=missing, semantic output=H1; artifact selector=missing; FXCP consumer=M1");
}

TEST(VazaSemanticResolution, ReadsTheMetadataInItsFixedOrder) {
    struct Case {
        const char* metadata;
        const char* file;
        std::string expected;
    };
    const Case cases[] = {
        {R"({"semantic_resolution": " tick ", "data_type": "ohlcv", "timeframe": "H1"})", "a.vaza", "tick"},
        {R"({"data_type": "TICK"})", "a.vaza", "Tick"},
        {R"({"data_type": " ohlcv ", "provider_timeframe": " ", "timeframe": "H4"})", "a.vaza", "H4"},
        {R"({"data_type": "ohlcv", "provider_timeframe": "D1", "timeframe": "H4"})", "a.vaza", "D1"},
        // The bridge for containers written before the metadata carried semantics.
        {R"({"total_tick_count": 5, "timeframe": "M1"})", "EURUSD_2024-01-01_2024-01-02_TICKS.VAZA", "Tick"},
        {R"({"total_tick_count": " 7 ", "timeframe": "M1"})", "x_ticks.vaza", "Tick"},
        {R"({"total_tick_count": 3.0})", "x_ticks.vaza", "Tick"},
        {R"({"total_tick_count": 0, "timeframe": " M1 "})", "x_ticks.vaza", "M1"},
        {R"({"total_tick_count": 5, "timeframe": "M1"})", "x_ticks.vaza.part", "M1"},
        {R"({"total_tick_count": 5, "timeframe": "M1"})", "x_candles.vaza", "M1"},
        {R"({"semantic_resolution": null})", "x.vaza", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vaza_semantic_resolution(core::parse_json(c.metadata), c.file), c.expected) << c.metadata;
    }
}

TEST(VazaSemanticResolution, UnknownTypesAndNonWholeCountsAreErrors) {
    const auto candles = core::parse_json(R"({"data_type": "candles"})");
    EXPECT_EQ(auxiliary_message_of([&] { (void)vaza_semantic_resolution(candles, "a.vaza"); }),
              "'candles' is not a valid UniversalRecordType");
    for (const char* count : {R"("abc")", "2.5", "true", "[1]"}) {
        const auto metadata = core::parse_json(std::string(R"({"total_tick_count": )") + count + "}");
        EXPECT_EQ(auxiliary_message_of([&] { (void)vaza_semantic_resolution(metadata, "x_ticks.vaza"); }),
                  std::string("VAZA metadata \"total_tick_count\" is not a whole number: ") + count);
    }
}

}  // namespace
}  // namespace tav::storage
