// Writes candle rows as a candle file in the program's own format.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/FileWriter.hpp"
#include "storage/DataRepository.hpp"

namespace tav::test_support {

//! One bar a day at midnight of each given day ("YYYY-MM-DD"), all alike.
inline std::vector<storage::CandleFileRow> daily_rows(const std::vector<std::string>& days,
                                                      const std::string& open = "100.0",
                                                      const std::string& high = "101.0",
                                                      const std::string& low = "99.0",
                                                      const std::string& close = "100.5") {
    std::vector<storage::CandleFileRow> rows;
    for (const std::string& day : days) {
        storage::CandleFileRow row;
        row.time = day + " 00:00:00";
        row.open = open;
        row.high = high;
        row.low = low;
        row.close = close;
        row.volume = "1000";
        rows.push_back(row);
    }
    return rows;
}

inline void write_candle_file(const std::filesystem::path& path, const std::vector<storage::CandleFileRow>& rows) {
    std::filesystem::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    core::FileWriter out(fd, path);
    storage::DataRepository::write_candle_rows(out, rows);
    out.close();
}

}  // namespace tav::test_support
