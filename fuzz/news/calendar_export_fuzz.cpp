// Calendar exports from the feed or a local file, in each of the three forms.
// Every input ends in raw events or in the parser's own error.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz/support/FuzzInput.hpp"
#include "news/ForexFactoryExport.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        tav::fuzz::write_seed(folder / "week.json",
                              R"([{"title":"CPI m/m","country":"USD","date":"2024-03-12T08:30:00-04:00",)"
                              R"("impact":"High","forecast":"0.3%","previous":"0.3%"}])");
        tav::fuzz::write_seed(folder / "week.csv",
                              "Title,Country,Date,Time,Impact,Forecast,Previous\n"
                              "CPI m/m,USD,03-12-2024,8:30am,High,0.3%,0.3%\n");
        tav::fuzz::write_seed(folder / "week.xml",
                              "<?xml version=\"1.0\" encoding=\"windows-1252\"?><weeklyevents><event>"
                              "<title>CPI m/m</title><country>USD</country><date><![CDATA[03-12-2024]]></date>"
                              "<time><![CDATA[8:30am]]></time><impact><![CDATA[High]]></impact>"
                              "<forecast><![CDATA[0.3%]]></forecast><previous><![CDATA[0.3%]]></previous>"
                              "</event></weeklyevents>");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = tav::fuzz::as_text(data, size);
    const tav::news::ForexFactoryExportParser parser;
    for (const char* form : {"json", "csv", "xml"}) {
        tav::fuzz::allow_errors<tav::core::ValueError>([&] { (void)parser.parse_payload(text, form); });
    }
    return 0;
}
