// tests/providers/ImportTestSupport.hpp
//
// A private folder for the import tests' files, and the fixture folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace tav::providers::imports::testing {

class ImportTempFolder {
public:
    ImportTempFolder() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        path_ = std::filesystem::temp_directory_path() / ("tav-imports-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ImportTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ImportTempFolder(const ImportTempFolder&) = delete;
    ImportTempFolder& operator=(const ImportTempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    //! Writes `bytes` as they are (no line-end translation).
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    std::filesystem::path path_;
};

//! A "Timestamp,Bid,Ask" CSV of `rows` ticks a second apart from 2024-01-02
//! 00:00, the last `late` of them on `last_day`.
inline std::string tick_file(int rows, int late, const std::string& last_day) {
    std::string text = "Timestamp,Bid,Ask\n";
    for (int i = 0; i < rows; ++i) {
        char line[96];
        const std::string day = i < rows - late ? "2024-01-02" : last_day;
        std::snprintf(line, sizeof line, "%s %02d:%02d:%02d,1.10%03d,1.10%03d\n", day.c_str(), i / 3600,
                      (i / 60) % 60, i % 60, i % 1000, i % 1000 + 2);
        text += line;
    }
    return text;
}

//! tests/providers/data/imports (CTest sets TAV_SOURCE_DIR to the source root).
inline std::filesystem::path import_fixture(const std::string& name) {
    const char* root = std::getenv("TAV_SOURCE_DIR");
    return std::filesystem::path(root != nullptr ? root : ".") / "tests" / "providers" / "data" / "imports" / name;
}

}  // namespace tav::providers::imports::testing
