// news/NewsFixtures.hpp
//
// A valid scheduled event made by the fixture normaliser (at a fixed generation
// time, so equal rows give equal events), and a way to build a changed copy of
// it, for the tests that need one event to break; a scratch folder for files.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "core/Json.hpp"
#include "news/FixtureNewsNormalizer.hpp"

namespace tav::news::test {

inline core::Json cpi_raw() {
    return {{"provider_key", "fixture"},  {"title", "US CPI"},           {"currency", "USD"},
            {"country", "US"},            {"impact", "High"},            {"time_status", "scheduled"},
            {"local_date", "2026-03-11"}, {"local_time", "08:30"},       {"source_timezone", "America/New_York"},
            {"forecast", "0.3%"},         {"previous", "0.4%"}};
}

inline NormalizedNewsEvent normalized(const core::Json& raw) {
    ProviderNormalizationContext context;
    context.provider_key = "fixture";
    context.generated_utc = core::UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}};
    return FixtureNewsNormalizer().normalize(raw, context);
}

//! The event with some fields replaced.
inline NormalizedNewsEvent changed(const NormalizedNewsEvent& event,
                                   const std::function<void(NormalizedNewsEventFields&)>& change) {
    NormalizedNewsEventFields fields = event.fields();
    change(fields);
    return NormalizedNewsEvent(std::move(fields));
}

//! A fresh folder under the system's temporary folder, removed with its content.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device entropy;
        path_ = std::filesystem::temp_directory_path() / ("tav-news-" + std::to_string(entropy()) + std::to_string(entropy()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tav::news::test
