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
#include <optional>
#include <string>
#include <vector>

namespace tav::test_support {

//! The disk itself, for a test that has a fixture of its own: mounted when
//! made (see `refusal()`), unmounted and removed when it goes.
class SmallDisk {
public:
    SmallDisk() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tav-full-disk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            refusal_ = std::strerror(errno);
            return;
        }
        folder_ = pattern;
        mount_point_ = folder_ / "disk";
        std::filesystem::create_directories(mount_point_);
        if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=4m") != 0) {
            refusal_ = std::string("no small file system can be mounted here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) {
            (void)::umount2(mount_point_.c_str(), MNT_DETACH);
        }
        std::error_code ignored;
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    //! Empty when the disk is mounted, else why it is not.
    [[nodiscard]] const std::string& refusal() const noexcept { return refusal_; }
    [[nodiscard]] const std::filesystem::path& mount_point() const noexcept { return mount_point_; }

    //! Writes until the disk refuses another byte.
    void fill() const {
        std::FILE* filler = std::fopen((mount_point_ / "filler.bin").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
        std::FILE* last = std::fopen((mount_point_ / "last.bin").c_str(), "wb");
        if (last != nullptr) {
            while (std::fputc('x', last) != EOF && std::fflush(last) == 0) {
            }
            std::fclose(last);
        }
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path mount_point_;
    std::string refusal_;
    bool mounted_ = false;
};

class SmallFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        disk_.emplace();
        if (!disk_->refusal().empty()) {
            GTEST_SKIP() << disk_->refusal();
        }
        mount_point = disk_->mount_point();
    }
    void TearDown() override { disk_.reset(); }
    //! Writes until the disk refuses another byte.
    void fill() const { disk_->fill(); }

    std::filesystem::path mount_point;

private:
    std::optional<SmallDisk> disk_;
};

}  // namespace tav::test_support
