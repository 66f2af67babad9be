// providers/data_source_manager/UnavailableRezirDownloader.cpp
#include "providers/data_source_manager/UnavailableRezirDownloader.hpp"

#include <mutex>

#include "core/Errors.hpp"

namespace tav::providers::dukascopy {

namespace {

std::mutex& factory_mutex() {
    static std::mutex mutex;
    return mutex;
}

RezirDownloaderFactory& factory_slot() {
    static RezirDownloaderFactory factory;
    return factory;
}

}  // namespace

core::CandleSeries UnavailableRezirDownloader::download(const std::string&, const std::string&, core::UtcTimeNs,
                                                        core::UtcTimeNs, bool, const ProgressCallback&,
                                                        const core::CancellationToken*) {
    throw core::RuntimeError("The Rezir backend is not available yet.");
}

void install_rezir_downloader_factory(RezirDownloaderFactory factory) {
    const std::lock_guard lock(factory_mutex());
    factory_slot() = std::move(factory);
}

RezirDownloaderFactory installed_rezir_downloader_factory() {
    {
        const std::lock_guard lock(factory_mutex());
        if (factory_slot()) {
            return factory_slot();
        }
    }
    return [](const std::filesystem::path& data_folder) -> std::unique_ptr<IRezirDownloader> {
        return std::make_unique<UnavailableRezirDownloader>(data_folder / "Tick", data_folder / "Candle");
    };
}

}  // namespace tav::providers::dukascopy
