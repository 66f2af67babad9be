// instruments/CalendarTestSupport.hpp
//
// Test support: instants and dates from ISO text, and a temporary folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "core/IsoTime.hpp"
#include "instruments/TradingSession.hpp"

namespace tav::instruments::testing {

//! An instant from ISO text; a text without offset is UTC.
inline core::UtcTime at(const std::string& iso) {
    const auto parsed = core::parse_iso_datetime(iso);
    if (!parsed) {
        throw std::invalid_argument("bad instant in test: " + iso);
    }
    return parsed->utc_us();
}

inline Date day(const std::string& iso) {
    const auto parsed = parse_iso_date(iso);
    if (!parsed) {
        throw std::invalid_argument("bad date in test: " + iso);
    }
    return *parsed;
}

class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        path_ = std::filesystem::temp_directory_path() / ("tav-instruments-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, const std::string& text) const {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::filesystem::path path_;
};

//! The repository's resources folder (CTest sets TAV_SOURCE_DIR to the source root).
inline std::filesystem::path repository_resources() {
    const char* root = std::getenv("TAV_SOURCE_DIR");
    return std::filesystem::path(root != nullptr ? root : ".") / "resources";
}

}  // namespace tav::instruments::testing
