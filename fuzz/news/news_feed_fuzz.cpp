// The weekly calendar export as the feed sends it, taken the whole road of a
// download: parsed in each of its three forms, each event normalised and
// checked, and a batch that passes written to the news database and read
// back. A bad export fails the download with its message; nothing raises.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/news/CalendarExportSeeds.hpp"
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
        tav::fuzz::write_calendar_export_seeds(folder);
        // Rows the normaliser reads apart: a holiday, an all-day and a tentative time.
        tav::fuzz::write_seed(folder / "week_times.csv",
                              "Title,Country,Date,Time,Impact,Forecast,Previous\n"
                              "Bank Holiday,GBP,03-29-2024,All Day,Holiday,,\n"
                              "OPEC Meetings,ALL,03-13-2024,All Day,Low,,\n"
                              "Retail Sales,EUR,03-14-2024,Tentative,Medium,,-0.1%\n");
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
