// The account-currency conversion manifest a saved simulation carries, as
// Continue Session hands it to the preflight's restore over the program's
// internal conversion store (which holds one USDJPY candle file), and the
// texts of its members read as conversion times and rates. Every input ends
// in a restored context or in the conversion-context error the shell's
// restore handles; a restored context restores again from its own manifest,
// and a time read from text reads back from its own text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/CurrencyConversionError.hpp"
#include "instruments/ForexConversionPreflight.hpp"
#include "instruments/forex_conversion.hpp"

namespace {

using namespace tav;
using namespace tav::instruments;
namespace fs = std::filesystem;

const std::vector<std::string> CANONICAL{"AUDUSD", "EURUSD", "GBPUSD", "NZDUSD", "USDCAD", "USDCHF", "USDJPY"};

//! The preflight over a store at `root` that holds one candle file of USDJPY.
ForexConversionPreflight make_preflight(const fs::path& root) {
    const InternalForexConversionStore store(root);
    const fs::path candles = root / "Providers/dukascopy/USDJPY/usdjpy_m1.csv";
    fs::create_directories(candles.parent_path());
    fuzz::write_seed(candles, "time,open,close\n2024-03-01T00:00:00,150,999\n2024-03-01T12:00:00,151,999\n"
                              "2024-03-02T00:00:00Z,152,999\n");
    (void)store.register_candle_csv(candles, "USDJPY", "dukascopy", "M1");
    return ForexConversionPreflight(ForexCurrencyGraph(CANONICAL), store);
}

void write_seeds(const fs::path& folder) {
    const ForexConversionPreflight seeded = make_preflight(fuzz::scratch_folder() / "seed");
    const auto start = *parse_conversion_time("2024-03-01T01:00:00");
    const auto end = *parse_conversion_time("2024-03-01T21:30:00.000000001");
    const auto save = [&](const char* name, const char* symbol, const char* account) {
        auto context = seeded.prepare(symbol, account, start, end, "dukascopy", false);
        fuzz::write_seed(folder / name, core::dump_json(context->manifest().to_json()));
        context->close();
    };
    save("through_usdjpy.json", "EURJPY", "USD");
    save("identity.json", "EURUSD", "USD");
    save("active_primary.json", "eur/usd", "EUR");
}

void read_text_members(const core::Json& payload) {
    if (!payload.is_object()) return;
    for (const auto& [key, value] : payload.items()) {
        if (!value.is_string()) continue;
        const std::string& text = value.get_ref<const std::string&>();
        if (const auto at = parse_conversion_time(text)) {
            fuzz::require(parse_conversion_time(conversion_iso_text(*at)) == at, "a time reads back from its text");
        }
        fuzz::allow_errors<CurrencyConversionError>([&] { (void)validate_conversion_rate(RateValue(text)); });
        (void)normalize_pair_symbol(text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ForexConversionPreflight restorer = make_preflight(fuzz::scratch_folder() / "ForexConversion");
    core::Json payload;
    try {
        payload = core::parse_json(fuzz::as_text(data, size));
    } catch (const core::ValueError&) {
        return 0;
    }
    read_text_members(payload);
    std::unique_ptr<FrozenSessionConversionContext> context;
    fuzz::allow_errors<ConversionContextError>([&] { context = restorer.restore(payload); });
    if (!context) return 0;
    const core::Json saved = context->manifest().to_json();
    context->close();
    auto again = restorer.restore(saved);
    fuzz::require(again->manifest().to_json() == saved, "a restored context restores again from its own manifest");
    again->close();
    return 0;
}
