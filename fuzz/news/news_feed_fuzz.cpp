// The weekly calendar export as the feed sends it, taken the whole road of a
// download: parsed in each of its three forms, each event normalised and
// checked, and a batch that passes written to the news database and read
// back. A bad export fails the download with its message; nothing raises.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/support/FuzzInput.hpp"
#include "news/DOZAReader.hpp"
#include "news/ForexFactoryProvider.hpp"
#include "news/NewsDownloader.hpp"

namespace {

using namespace tav::news;

NewsDownloader& news_feed_downloader() {
    static NewsDownloader downloader = [] {
        NewsDownloaderOptions options;
        options.database_path = tav::fuzz::scratch_folder() / "news";
        options.providers = {std::make_shared<ForexFactoryProvider>()};
        return NewsDownloader(std::move(options));
    }();
    return downloader;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        tav::fuzz::write_seed(folder / "week.json",
                              R"([{"title":"CPI m/m","country":"USD","date":"2024-03-12T08:30:00-04:00",)"
                              R"("impact":"High","forecast":"0.3%","previous":"0.3%"},)"
                              R"({"title":"Bank Holiday","country":"GBP","date":"2024-03-29T00:00:00-04:00",)"
                              R"("impact":"Holiday","forecast":"","previous":""}])");
        tav::fuzz::write_seed(folder / "week.csv",
                              "Title,Country,Date,Time,Impact,Forecast,Previous\n"
                              "CPI m/m,USD,03-12-2024,8:30am,High,0.3%,0.3%\n"
                              "OPEC Meetings,ALL,03-13-2024,All Day,Low,,\n"
                              "Retail Sales,EUR,03-14-2024,Tentative,Medium,,-0.1%\n");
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
    NewsDownloader& downloader = news_feed_downloader();
    const std::string payload(tav::fuzz::as_text(data, size));
    for (const char* form : {"json", "csv", "xml"}) {
        DownloadRequest request;
        request.provider = std::string(FOREX_FACTORY_PROVIDER_NAME);
        request.destination_folder = downloader.database_path();
        request.settings = tav::core::Json{{"payload", payload}, {"source_format", form}};
        const DownloadResult result = downloader.download(request);
        if (result.success && result.database_info && result.database_info->installed) {
            (void)DOZAReader().read_runtime_events(downloader.database_file());
        }
    }
    return 0;
}
