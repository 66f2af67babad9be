// support/ZipArchive.hpp
//
// A ZIP archive read back whole, for tests of what the program packed.
#pragma once

#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tav::test_support {

//! The archive's entries as (name, bytes) in stored order; each entry must
//! be DEFLATE-compressed.
inline std::vector<std::pair<std::string, std::string>> read_archive(const std::filesystem::path& path) {
    std::vector<std::pair<std::string, std::string>> out;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    EXPECT_NE(archive, nullptr) << code;
    if (archive == nullptr) return out;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << stat.name;
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        out.emplace_back(stat.name, std::move(bytes));
    }
    zip_close(archive);
    return out;
}

//! The bytes of the entry `name`; a test failure and nothing when there is none.
inline std::string archive_member(const std::vector<std::pair<std::string, std::string>>& files,
                                  const std::string& name) {
    for (const auto& [entry, bytes] : files) {
        if (entry == name) return bytes;
    }
    ADD_FAILURE() << "no " << name;
    return {};
}

}  // namespace tav::test_support
