// The terminal's hidden and News views: a news fill of 5,000 events (forced,
// so every call rebuilds), a full refresh carrying 1,000 journal entries, and
// the news refresh skipped for an unchanged key, which the workspace makes on
// every publication. The journal fill includes the deletion of the replaced
// cell widgets; the second argument 1 measures refills over existing rows.
// Filter: TerminalViews.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>

#include "../support/BenchApplication.hpp"
#include "journal/ui/TerminalFormat.hpp"
#include "journal/ui/TerminalNewsTab.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/SettingsBackend.hpp"

namespace {

namespace journal = tav::journal;

void ensure_views_application() { (void)tav::bench::application(); }

class TerminalViewsBenchMemoryBackend final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString& key) const override {
        const auto found = values_.find(key);
        return found == values_.end() ? QVariant() : found->second;
    }
    void set_value(const QString& key, const QVariant& value) override { values_[key] = value; }
    void clear() override { values_.clear(); }
    void sync() override {}

private:
    std::map<QString, QVariant> values_;
};

std::vector<tav::core::Json> news_events(int count) {
    static const char* const CURRENCIES[] = {"USD", "EUR", "GBP", "JPY"};
    static const char* const IMPACTS[] = {"HIGH", "MEDIUM", "LOW"};
    const auto start = journal::terminal_as_utc(tav::storage::TimeValue("2024-01-01T00:00:00Z"));
    std::vector<tav::core::Json> events;
    events.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        journal::TerminalNewsEvent event;
        event.timestamp_utc = *start + std::chrono::minutes(15 * index);
        event.currency = CURRENCIES[index % 4];
        event.impact = IMPACTS[index % 3];
        event.title = "Event number " + std::to_string(index);
        event.forecast = "1.2%";
        event.previous = "1.1%";
        events.push_back(event.to_json());
    }
    return events;
}

void TerminalViewsNewsFill(benchmark::State& state) {
    ensure_views_application();
    tav::ui::ProductionUISettings settings(std::make_shared<TerminalViewsBenchMemoryBackend>());
    journal::TerminalPanelOptions options;
    options.ui_settings = &settings;
    journal::TerminalPanel panel(nullptr, std::move(options));
    const std::vector<tav::core::Json> events = news_events(static_cast<int>(state.range(0)));
    const tav::storage::TimeValue now("2024-01-20T00:00:00Z");
    panel.news_previous_check()->setChecked(true);
    for (auto _ : state) {
        panel.refresh_news(events, now, {}, std::string("key"), true);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TerminalViewsNewsFill)->Arg(5000)->Unit(benchmark::kMillisecond);

void TerminalViewsJournalFill(benchmark::State& state) {
    ensure_views_application();
    tav::ui::ProductionUISettings settings(std::make_shared<TerminalViewsBenchMemoryBackend>());
    journal::TerminalPanelOptions options;
    options.ui_settings = &settings;
    options.journal_edit_callback = [](const std::string&, const std::string&, const std::string&) {};
    journal::TerminalPanel panel(nullptr, std::move(options));
    std::vector<journal::JournalEntry> entries(static_cast<std::size_t>(state.range(0)));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        entries[index].trade_id = "t" + std::to_string(index);
        entries[index].direction = index % 2 == 0 ? "BUY" : "SELL";
        entries[index].exit_time = "2024-03-01T14:05:33";
        entries[index].setup_tag = index % 3 == 0 ? "Reversal" : "";
        entries[index].notes = "note";
        entries[index].screenshot_path = index % 2 == 0 ? "shot.png" : "";
    }
    const tav::core::Json statistics = tav::core::Json::object();
    if (state.range(1) != 0) {  // the steady state: the rows' widgets exist already
        panel.refresh({}, {}, entries, statistics);
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        panel.refresh({}, {}, entries, statistics);
        // The event loop turns between refreshes (the replaced cell widgets go then).
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TerminalViewsJournalFill)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond);

void TerminalViewsNewsKeySkip(benchmark::State& state) {
    ensure_views_application();
    tav::ui::ProductionUISettings settings(std::make_shared<TerminalViewsBenchMemoryBackend>());
    journal::TerminalPanelOptions options;
    options.ui_settings = &settings;
    journal::TerminalPanel panel(nullptr, std::move(options));
    const tav::storage::TimeValue now("2024-01-20T00:00:00Z");
    panel.refresh_news(news_events(5000), now, {}, std::string("key"));
    for (auto _ : state) {
        panel.refresh_news({}, now, {}, std::string("key"));
    }
}
BENCHMARK(TerminalViewsNewsKeySkip);

}  // namespace
