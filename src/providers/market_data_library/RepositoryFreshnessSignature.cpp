// providers/market_data_library/RepositoryFreshnessSignature.cpp
#include "providers/market_data_library/RepositoryFreshnessSignature.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "storage/DataRepository.hpp"

namespace tav::providers {
namespace {

namespace fs = std::filesystem;

FreshnessEntry file_entry(std::string kind, const fs::path& path) {
    FreshnessEntry entry{std::move(kind), path.string(), -1, -1};
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) {
        return entry;
    }
    const auto modified = fs::last_write_time(path, error);
    if (error) {
        return entry;
    }
    entry.size_bytes = static_cast<std::int64_t>(size);
    entry.modified_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return entry;
}

void add_dataset_files(RepositoryFreshnessSignature& out, const fs::path& folder, bool ticks) {
    auto files = storage::DataRepository::candidate_dataset_files(folder, ticks);
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const auto& file : files) {
        out.push_back(file_entry(ticks ? "tick" : "candle", file));
    }
}

}  // namespace

RepositoryFreshnessSignature repository_freshness_signature(const storage::DataRepository& repository) {
    RepositoryFreshnessSignature out;
    out.push_back({"storage", repository.storage_settings().load_storage_path().string(), -1, -1});
    add_dataset_files(out, repository.candle_folder(), false);
    add_dataset_files(out, repository.tick_folder(), true);
    const fs::path metadata = repository.metadata_folder();
    std::error_code error;
    if (fs::is_directory(metadata, error)) {
        std::vector<fs::path> files;
        for (fs::directory_iterator it(metadata, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.size() >= 14 && name.ends_with(".metadata.json")) {
                files.push_back(it->path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            out.push_back(file_entry("metadata", file));
        }
    }
    out.push_back(file_entry("symbols", repository.symbols_path()));
    return out;
}

}  // namespace tav::providers
