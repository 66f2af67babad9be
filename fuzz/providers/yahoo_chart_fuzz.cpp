// The chart service's JSON answer, as the Yahoo transport turns it into a
// table. A malformed answer is refused with one of the core errors (ValueError,
// TypeError for a member of the wrong kind), a reported error with the
// provider's error.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/yahoo_finance_provider/YahooChartTransport.hpp"
#include "providers/yahoo_finance_provider/YahooFinanceErrors.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        tav::fuzz::write_seed(
            folder / "chart.json",
            R"({"chart":{"result":[{"timestamp":[1704153600,1704157200],"events":{"dividends":{"1704153600":)"
            R"({"amount":0.5,"date":1704153600}},"splits":{"1704157200":{"numerator":2,"denominator":1,)"
            R"("date":1704157200}}},"indicators":{"quote":[{"open":[1,2],"high":[1.5,2.5],"low":[0.5,1.5],)"
            R"("close":[1.2,2.2],"volume":[100,null]}],"adjclose":[{"adjclose":[1.1,2.1]}]}}],"error":null}})");
        tav::fuzz::write_seed(folder / "error.json",
                              R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found"}}})");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tav::fuzz::allow_errors<tav::core::Error, tav::providers::yahoo::YahooProviderError>([&] {
        const tav::core::Json answer = tav::core::parse_json(tav::fuzz::as_text(data, size));
        for (const bool actions : {false, true}) {
            (void)tav::providers::yahoo::chart_table_from_json(answer, actions,
                                                               std::numeric_limits<std::int64_t>::max());
        }
    });
    return 0;
}
