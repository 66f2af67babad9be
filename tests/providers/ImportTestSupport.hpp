// tests/providers/ImportTestSupport.hpp
//
// A private folder for the import tests' files, and the fixture folder.
#pragma once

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

//! tests/providers/data/imports (CTest sets TAV_SOURCE_DIR to the source root).
inline std::filesystem::path import_fixture(const std::string& name) {
    const char* root = std::getenv("TAV_SOURCE_DIR");
    return std::filesystem::path(root != nullptr ? root : ".") / "tests" / "providers" / "data" / "imports" / name;
}

}  // namespace tav::providers::imports::testing
