// Writes candle rows as a candle file in the program's own format.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/FileWriter.hpp"
#include "storage/DataRepository.hpp"

namespace tav::test_support {

inline void write_candle_file(const std::filesystem::path& path, const std::vector<storage::CandleFileRow>& rows) {
    std::filesystem::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    core::FileWriter out(fd, path);
    storage::DataRepository::write_candle_rows(out, rows);
    out.close();
}

}  // namespace tav::test_support
