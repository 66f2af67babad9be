// A scratch folder for the challenge file tests, and a way to make one step of
// the next publications fail as a failing disk would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/Uuid.hpp"

namespace tav::challenge::testing {

namespace fs = std::filesystem;

class ChallengeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tav_challenge_" + core::random_uuid4());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fail_at(std::nullopt);
        fs::remove_all(folder_);
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    bool has_temp_files() const {
        for (const auto& name : entries()) {
            if (name.ends_with(".tmp")) {
                return true;
            }
        }
        return false;
    }

    //! Makes `step` of every publication whose destination ends in `suffix` fail with an OsError.
    static void fail_at(std::optional<core::PublicationStep> step, std::string suffix = ".json") {
        failing_step() = step;
        failing_suffix() = std::move(suffix);
        core::set_publication_step_hook(step ? &inject : nullptr);
    }

    fs::path folder_;

private:
    static std::optional<core::PublicationStep>& failing_step() {
        static std::optional<core::PublicationStep> step;
        return step;
    }
    static std::string& failing_suffix() {
        static std::string suffix;
        return suffix;
    }
    static void inject(core::PublicationStep step, const fs::path& destination) {
        if (step == failing_step() && destination.string().ends_with(failing_suffix())) {
            throw core::OsError("Injected failure: Input/output error");
        }
    }
};

}  // namespace tav::challenge::testing
