// journal/JournalFakes.hpp
//
// Stand-ins for the chart and the workspace window that the journal service
// and the journal panel talk to.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "JournalTestSupport.hpp"
#include "journal/JournalService.hpp"
#include "journal/ScreenshotManager.hpp"

namespace tav::journal::test {

class FakeImage : public ChartImage {
public:
    FakeImage(bool null, std::optional<std::string> png) : null_(null), png_(std::move(png)) {}
    [[nodiscard]] bool is_null() const override { return null_; }
    [[nodiscard]] std::optional<std::string> encode_png() const override { return png_; }

private:
    bool null_;
    std::optional<std::string> png_;
};

//! Each grab yields "PNG#<n>" so tests can tell which capture a file holds.
class FakeChart : public ChartImageSource {
public:
    [[nodiscard]] bool can_grab() const override { return grabbable; }
    [[nodiscard]] std::unique_ptr<ChartImage> grab() override {
        ++grabs;
        if (fail_encoding) return std::make_unique<FakeImage>(false, std::nullopt);
        return std::make_unique<FakeImage>(null_image, "PNG#" + std::to_string(grabs));
    }
    [[nodiscard]] std::string timeframe() const override { return own_timeframe; }
    [[nodiscard]] std::string symbol() const override { return own_symbol; }

    bool grabbable = true;
    bool null_image = false;
    bool fail_encoding = false;
    int grabs = 0;
    std::string own_timeframe;
    std::string own_symbol;
};

class FakeWindow : public JournalWindowPort {
public:
    void show_status_message(const std::string& text) override { statuses.push_back(text); }
    void show_warning(const std::string& title, const std::string& text) override {
        warnings.emplace_back(title, text);
    }
    [[nodiscard]] ChartImageSource* chart_image_source() override { return has_chart ? &chart : nullptr; }
    void set_current_journal_item_text(const std::string& text) override { current_item = text; }
    void show_journal_panel() override { ++panel_shows; }
    [[nodiscard]] std::optional<std::filesystem::path> choose_new_journal_file(
        const std::filesystem::path& proposed) override {
        proposed_new = proposed;
        return next_choice;
    }
    [[nodiscard]] std::optional<std::filesystem::path> choose_existing_journal_file(
        const std::filesystem::path& folder) override {
        proposed_open = folder;
        return next_choice;
    }

    FakeChart chart;
    bool has_chart = true;
    std::vector<std::string> statuses;
    std::vector<std::pair<std::string, std::string>> warnings;
    std::string current_item;
    int panel_shows = 0;
    std::optional<std::filesystem::path> next_choice;
    std::filesystem::path proposed_new;
    std::filesystem::path proposed_open;
};

}  // namespace tav::journal::test
