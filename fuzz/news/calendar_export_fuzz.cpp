// Calendar exports from the feed or a local file, in each of the three forms.
// Every input ends in raw events or in the parser's own error.
#include <cstddef>
#include <cstdint>

#include "fuzz/news/CalendarExportSeeds.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "news/ForexFactoryExport.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(tav::fuzz::write_calendar_export_seeds);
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
