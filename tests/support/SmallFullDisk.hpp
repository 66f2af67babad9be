// support/SmallFullDisk.hpp
//
// A file system of a few MiB of the test's own (a tmpfs mounted in a
// temporary folder), which the test fills to the last byte to see what the
// program does on a full disk. Where nothing can be mounted (no privilege),
// the test is skipped with the reason.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tav::test_support {

class SmallFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tav-full-disk-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        folder_ = pattern;
        mount_point = folder_ / "disk";
        std::filesystem::create_directories(mount_point);
        if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=4m") != 0) {
            GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            (void)::umount2(mount_point.c_str(), MNT_DETACH);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    //! Writes until the disk refuses another byte.
    void fill() const {
        std::FILE* filler = std::fopen((mount_point / "filler.bin").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
        std::FILE* last = std::fopen((mount_point / "last.bin").c_str(), "wb");
        if (last != nullptr) {
            while (std::fputc('x', last) != EOF && std::fflush(last) == 0) {
            }
            std::fclose(last);
        }
    }

    std::filesystem::path mount_point;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace tav::test_support
