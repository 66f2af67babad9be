#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Errors.hpp"
#include "instruments/quantity_model.hpp"

namespace tav::instruments {
namespace {

using core::Decimal;
using core::Json;

//! The message of the value error `run` throws ("" when it throws none).
std::string value_error(const std::function<void()>& run) {
    try {
        run();
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "";
}

TEST(PositionQuantityTest, InputsBecomeExactDecimalsAndPersistWithoutExponent) {
    struct Case {
        QuantityInput input;
        const char* persisted;
    };
    const Case cases[] = {
        {"1.10", "1.1"},          {Decimal(100), "100"},  {"1E+2", "100"},     {1e-7, "0.0000001"},
        {0.1, "0.1"},             {"0", "0"},             {"0.00", "0"},       {"-0", "0"},
        {" 2.50 ", "2.5"},        {std::int64_t{7}, "7"}, {"1.5e-3", "0.0015"},
        {"12345678901234567890.123456789", "12345678901234567890.12345679"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PositionQuantity(c.input).to_persistence_value(), c.persisted);
    }
    // The exponent of the making survives until persistence; comparison is numeric.
    EXPECT_EQ(PositionQuantity("1.10").amount().to_string(), "1.10");
    EXPECT_EQ(PositionQuantity("1.10"), PositionQuantity("1.1"));
    EXPECT_LT(PositionQuantity("0.99"), PositionQuantity(1));
    EXPECT_DOUBLE_EQ(PositionQuantity("0.25").to_float(), 0.25);
    EXPECT_EQ(PositionQuantity::from_legacy_lot_size(0.1).to_persistence_value(), "0.1");
}

TEST(PositionQuantityTest, RefusesNegativeNonFiniteAndNonNumericInput) {
    EXPECT_EQ(value_error([] { (void)PositionQuantity("-0.01"); }), "Position quantity cannot be negative.");
    EXPECT_EQ(value_error([] { (void)PositionQuantity(-1.0); }), "Position quantity cannot be negative.");
    for (const char* text : {"NaN", "Infinity", "-Infinity", "inf", "sNaN"}) {
        EXPECT_EQ(value_error([text] { (void)PositionQuantity(text); }), "Position quantity must be finite.") << text;
    }
    EXPECT_EQ(value_error([] { (void)PositionQuantity(std::nan("")); }), "Position quantity must be finite.");
    EXPECT_EQ(value_error([] { (void)PositionQuantity("abc"); }),
              "Position quantity must be a decimal number, not 'abc'.");
    EXPECT_EQ(value_error([] { (void)quantity_from_json(Json(nullptr)); }),
              "Position quantity must be a decimal number, not null.");
}

TEST(PositionQuantityTest, EqualityWithOtherValuesIsNumericAndNeverFails) {
    const PositionQuantity q("0.1");
    EXPECT_TRUE(q == 0.1);
    EXPECT_TRUE(q == "0.10");
    EXPECT_TRUE(q == PositionQuantity("0.100"));
    EXPECT_TRUE("0.1" == q);
    EXPECT_FALSE(q == "abc");
    EXPECT_FALSE(q == "NaN");
    EXPECT_FALSE(q == 0.2);
    EXPECT_TRUE(PositionQuantity(0) == -0.0);
}

QuantitySpecification whole_with_maximum_100() {
    return QuantitySpecification(Decimal(1), Decimal(100), Decimal(1), 0, false, 0, "shares");
}

TEST(QuantityNormalizerTest, NormalizesHalfUpToStepThenPrecision) {
    struct Case {
        QuantitySpecification spec;
        QuantityInput input;
        const char* normalized;  // with its scale
    };
    const Case cases[] = {
        {forex_quantity_specification(), 0.125, "0.13"},
        {forex_quantity_specification(), 0.005, "0.01"},
        {forex_quantity_specification(), 0.015, "0.02"},
        {forex_quantity_specification(), "0.1", "0.10"},
        {forex_quantity_specification(), 0.004, "0.00"},
        {unit_quantity_specification(), 2.5, "3"},
        {unit_quantity_specification(), "1.2345", "1"},
        {share_quantity_specification(true), "0.00015", "0.0002"},
        {crypto_quantity_specification(), "0.123456785", "0.12345679"},
        // A step coarser than the precision: snapped to 0.05, then shown with two places.
        {QuantitySpecification(Decimal("0.01"), std::nullopt, Decimal("0.05"), 2, true, 2, "lots"), "0.124", "0.10"},
    };
    for (const auto& c : cases) {
        const QuantityNormalizer normalizer(c.spec);
        EXPECT_EQ(normalizer.normalize(c.input).amount().to_string(), c.normalized);
        EXPECT_EQ(normalizer.round(c.input).amount().to_string(), c.normalized);
    }
}

TEST(QuantityNormalizerTest, ValidationTestsTheInputInAFixedOrder) {
    struct Case {
        QuantitySpecification spec;
        QuantityInput input;
        const char* reason;
        const char* normalized;
    };
    const Case cases[] = {
        {forex_quantity_specification(), 0.125, "step_mismatch", "0.13"},
        {forex_quantity_specification(), 0.004, "below_minimum", "0"},
        {share_quantity_specification(), 1.5, "fraction_not_supported", "2"},
        {share_quantity_specification(), 0.5, "below_minimum", "1"},
        {whole_with_maximum_100(), "100.5", "above_maximum", "101"},
        {whole_with_maximum_100(), "100", "", "100"},
        {forex_quantity_specification(), "0.10", "", "0.1"},
    };
    for (const auto& c : cases) {
        const auto result = QuantityNormalizer(c.spec).validate(c.input);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.is_valid, std::string(c.reason).empty());
        EXPECT_EQ(result.normalized.to_persistence_value(), c.normalized);
        EXPECT_EQ(result.quantity, c.input);
    }
    EXPECT_EQ(value_error([] { (void)QuantityNormalizer(forex_quantity_specification()).validate("-1"); }),
              "Position quantity cannot be negative.");
    EXPECT_EQ(value_error([] { (void)QuantityNormalizer(forex_quantity_specification()).validate("1e30"); }),
              "Position quantity 1000000000000000000000000000000 is too large to normalise exactly.");
}

TEST(QuantityNormalizerTest, StepsCompareAndDisplay) {
    const QuantityNormalizer forex(forex_quantity_specification());
    EXPECT_EQ(forex.increment("0.10").to_persistence_value(), "0.11");
    EXPECT_EQ(forex.decrement(0.005), PositionQuantity(0));
    EXPECT_EQ(forex.decrement("0.01").to_persistence_value(), "0");
    EXPECT_EQ(forex.compare("0.1", 0.10), 0);
    EXPECT_EQ(forex.compare(1, "0.99"), 1);
    EXPECT_EQ(forex.compare(PositionQuantity("0.5"), 2), -1);
    EXPECT_GT(QuantityNormalizer(whole_with_maximum_100()).increment(100), PositionQuantity(100));

    EXPECT_EQ(forex.display(0.1), "0.10 lots");
    EXPECT_EQ(forex.display("0.125"), "0.13 lots");
    EXPECT_EQ(QuantityNormalizer(share_quantity_specification()).display(3), "3 shares");
    const QuantitySpecification no_suffix(Decimal("0.01"), std::nullopt, Decimal("0.01"), 2, true, 2, "");
    EXPECT_EQ(QuantityNormalizer(no_suffix).display(0.1), "0.10");
    const QuantitySpecification negative_display(Decimal("0.01"), std::nullopt, Decimal("0.01"), 2, true, -1, "lots");
    EXPECT_EQ(QuantityNormalizer(negative_display).display("1.25"), "1 lots");
}

TEST(QuantitySpecificationTest, ConstructionRefusesBadRules) {
    EXPECT_EQ(value_error([] { QuantitySpecification(Decimal("0.01"), std::nullopt, 0, 2, true, 2, "lots"); }),
              "Quantity step must be positive.");
    EXPECT_EQ(value_error([] { QuantitySpecification(Decimal("0.01"), std::nullopt, "-0.01", 2, true, 2, "lots"); }),
              "Quantity step must be positive.");
    EXPECT_EQ(value_error([] { QuantitySpecification("0.01", "0.005", "0.01", 2, true, 2, "lots"); }),
              "Maximum quantity cannot be below minimum quantity.");
    EXPECT_EQ(value_error([] { QuantitySpecification("-1", std::nullopt, "0.01", 2, true, 2, "lots"); }),
              "Position quantity cannot be negative.");
}

TEST(QuantitySpecificationTest, FactoriesAndEqualityIgnoringMetadata) {
    EXPECT_EQ(QuantitySpecification(), forex_quantity_specification());
    const auto shares = share_quantity_specification();
    EXPECT_EQ(shares.minimum(), 1);
    EXPECT_FALSE(shares.supports_fraction());
    EXPECT_EQ(shares.display_suffix(), "shares");
    EXPECT_EQ(share_quantity_specification(true).step(), "0.0001");
    EXPECT_EQ(crypto_quantity_specification().decimal_precision(), 8);
    EXPECT_EQ(contract_quantity_specification().display_suffix(), "contracts");
    EXPECT_EQ(unit_quantity_specification().display_suffix(), "units");
    EXPECT_NE(unit_quantity_specification(), contract_quantity_specification());

    const QuantitySpecification annotated("0.010", std::nullopt, "0.01", 2, true, 2, "lots",
                                          Json{{"source", "somewhere"}});
    EXPECT_EQ(annotated, forex_quantity_specification());
    EXPECT_NE(QuantitySpecification("0.01", 100, "0.01", 2, true, 2, "lots"), forex_quantity_specification());
}

TEST(QuantitySpecificationTest, DictionaryFormKeepsKeyOrderAndRoundTrips) {
    const QuantitySpecification spec("0.010", "100.0", "0.01", 2, true, 2, "lots", Json{{"quantity_unit", "lot"}});
    EXPECT_EQ(core::dump_json(spec.to_dict()),
              R"({"minimum": "0.01", "maximum": "100", "step": "0.01", "decimal_precision": 2, )"
              R"("supports_fraction": true, "display_precision": 2, "display_suffix": "lots", )"
              R"("metadata": {"quantity_unit": "lot"}})");
    const auto back = QuantitySpecification::from_dict(spec.to_dict());
    EXPECT_EQ(back, spec);
    EXPECT_EQ(back.metadata(), spec.metadata());
    EXPECT_EQ(core::dump_json(forex_quantity_specification().to_dict()["maximum"]), "null");
}

TEST(QuantitySpecificationTest, FromDictReadsMissingAndEmptyValuesLeniently) {
    const auto defaults = QuantitySpecification::from_dict(Json::object());
    EXPECT_EQ(defaults, QuantitySpecification());
    EXPECT_EQ(defaults.display_suffix(), "lots");
    EXPECT_EQ(QuantitySpecification::from_dict(Json(nullptr)), QuantitySpecification());

    const auto lenient = QuantitySpecification::from_dict(
        Json{{"maximum", ""}, {"decimal_precision", nullptr}, {"display_precision", ""}, {"display_suffix", ""},
             {"supports_fraction", 0}, {"minimum", 1}, {"step", "0.5"}});
    EXPECT_FALSE(lenient.maximum().has_value());
    EXPECT_EQ(lenient.decimal_precision(), 0);
    EXPECT_EQ(lenient.display_precision(), 0);
    EXPECT_EQ(lenient.display_suffix(), "lots");
    EXPECT_FALSE(lenient.supports_fraction());
    EXPECT_EQ(lenient.minimum(), 1);
    EXPECT_EQ(lenient.step(), 0.5);

    EXPECT_EQ(value_error([] { (void)QuantitySpecification::from_dict(Json{{"step", 0}}); }),
              "Quantity step must be positive.");
    EXPECT_EQ(value_error([] { (void)QuantitySpecification::from_dict(Json{{"minimum", "x"}}); }),
              "Position quantity must be a decimal number, not 'x'.");
}

TEST(PositionModelTest, QuantitiesUnitAndDisplay) {
    const PositionModel model("1.0", 0.125, "0.875", QuantityUnit::LOT, forex_quantity_specification());
    EXPECT_EQ(model.entry_quantity(), 1);
    EXPECT_EQ(model.normalized_quantity().amount().to_string(), "0.13");
    EXPECT_EQ(model.display_quantity(), "0.13 lots");

    const PositionModel defaults(2, 2);
    EXPECT_EQ(defaults.closed_quantity(), 0);
    EXPECT_EQ(defaults.unit(), QuantityUnit::UNIT);
    EXPECT_EQ(defaults.specification(), QuantitySpecification());

    EXPECT_EQ(PositionModel(1, 1, 0, "share").unit(), QuantityUnit::SHARE);
    EXPECT_EQ(value_error([] { (void)PositionModel(1, 1, 0, "barrel"); }), "'barrel' is not a valid QuantityUnit");
    EXPECT_EQ(value_error([] { (void)PositionModel(1, "-1", 0); }), "Position quantity cannot be negative.");
}

}  // namespace
}  // namespace tav::instruments
