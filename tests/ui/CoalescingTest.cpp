// Coalescing decisions under a fake clock, and the batch and filter helpers
// on real widgets.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTableWidget>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "ui/performance/KeyedCallCoalescer.hpp"
#include "ui/performance/NormalizedFilterIndex.hpp"
#include "ui/performance/UiUpdateCoalescer.hpp"
#include "ui/performance/WidgetRefreshCoordinator.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"

namespace tav::ui {
namespace {

//! A single-shot timer on a hand-driven clock.
class FakeTimer final : public CoalescingTimer {
public:
    void set_timeout_handler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void start(int interval_ms) override { deadline_ = now_ + interval_ms; }
    void stop() override { deadline_.reset(); }
    [[nodiscard]] bool is_active() const override { return deadline_.has_value(); }
    void advance(int ms) {
        now_ += ms;
        if (deadline_ && *deadline_ <= now_) {
            deadline_.reset();
            handler_();
        }
    }

private:
    long now_ = 0;
    std::optional<long> deadline_;
    std::function<void()> handler_;
};

TEST(KeyedCallCoalescer, RepeatedKeysRunOnceInFirstOrderWithTheLatestCallback) {
    FakeTimer timer;
    KeyedCallCoalescer coalescer(timer, 0);
    std::vector<std::string> calls;
    coalescer.request("a", [&] { calls.push_back("a1"); });
    coalescer.request("b", [&] { calls.push_back("b"); });
    coalescer.request("a", [&] { calls.push_back("a2"); });
    EXPECT_EQ(coalescer.pending_count(), 2u);
    timer.advance(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b"}));
    EXPECT_EQ(coalescer.flush(), 0u);
    EXPECT_THROW(coalescer.request("c", {}), core::TypeError);
    EXPECT_EQ(coalescer.pending_count(), 0u);
}

TEST(KeyedCallCoalescer, EachRequestPostponesTheFlush) {
    FakeTimer timer;
    KeyedCallCoalescer coalescer(timer, 100);
    int runs = 0;
    for (int i = 0; i < 5; ++i) {
        coalescer.request("k", [&] { ++runs; });
        timer.advance(50);
    }
    EXPECT_EQ(runs, 0);
    timer.advance(49);
    EXPECT_EQ(runs, 0);
    timer.advance(1);
    EXPECT_EQ(runs, 1);
}

TEST(KeyedCallCoalescer, CancelAndFailuresAndRequestsDuringAFlush) {
    FakeTimer timer;
    KeyedCallCoalescer coalescer(timer, 10);
    int b_runs = 0;
    coalescer.request("a", [] {});
    coalescer.request("b", [&] { ++b_runs; });
    coalescer.cancel("a");
    EXPECT_EQ(coalescer.pending_count(), 1u);
    EXPECT_TRUE(coalescer.is_active());
    coalescer.cancel_all();
    EXPECT_FALSE(coalescer.is_active());
    EXPECT_EQ(coalescer.pending_count(), 0u);

    // A callback that requests again is pending for the next flush; one that
    // cancels a key mid-flush only affects what is pending after it.
    coalescer.request("a", [&] {
        coalescer.request("b", [&] { ++b_runs; });
        coalescer.cancel("b");
        coalescer.request("a", [] {});
    });
    coalescer.request("b", [&] { ++b_runs; });
    EXPECT_EQ(coalescer.flush(), 2u);
    EXPECT_EQ(b_runs, 1);
    EXPECT_EQ(coalescer.pending_count(), 1u);
    EXPECT_TRUE(coalescer.is_active());

    coalescer.cancel_all();
    coalescer.request("x", [] { throw core::RuntimeError("boom"); });
    coalescer.request("y", [&] { ++b_runs; });
    EXPECT_THROW(coalescer.flush(), core::RuntimeError);
    EXPECT_EQ(b_runs, 1);
    EXPECT_EQ(coalescer.pending_count(), 0u);
}

TEST(UiUpdateCoalescer, FlushesOnTheNextTurnOfTheEventLoop) {
    DeferredCallQueue queue(nullptr, 0);
    int runs = 0;
    queue.defer("refresh", [&] { ++runs; });
    queue.defer("refresh", [&] { ++runs; });
    EXPECT_TRUE(queue.is_active());
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < 20 && runs == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(queue.is_active());
}

TEST(WidgetUpdateBatch, SortsOnceRestoresStateAndNests) {
    QTableWidget table(0, 1);
    table.setSortingEnabled(true);
    table.sortByColumn(0, Qt::AscendingOrder);
    {
        WidgetUpdateBatch outer(table);
        EXPECT_FALSE(table.isSortingEnabled());
        EXPECT_FALSE(table.updatesEnabled());
        {
            WidgetUpdateBatch inner(table, {.block_signals = true, .suspend_sorting = true});
            EXPECT_TRUE(table.signalsBlocked());
            for (const char* text : {"c", "a", "b"}) {
                table.insertRow(table.rowCount());
                table.setItem(table.rowCount() - 1, 0, new QTableWidgetItem(QString::fromLatin1(text)));
            }
        }
        EXPECT_FALSE(table.signalsBlocked());
        EXPECT_FALSE(table.updatesEnabled());  // the outer batch still holds them off
    }
    EXPECT_TRUE(table.isSortingEnabled());
    EXPECT_TRUE(table.updatesEnabled());
    EXPECT_EQ(table.item(0, 0)->text(), "a");

    table.setUpdatesEnabled(false);
    EXPECT_THROW(batched_widget_updates({&table}, {}, [] { throw core::ValueError("fill failed"); }), core::ValueError);
    EXPECT_FALSE(table.updatesEnabled());  // off before, off after
    EXPECT_TRUE(table.isSortingEnabled());
    EXPECT_THROW(batched_widget_updates({}, {}, [] { return 1; }), core::ValueError);
    EXPECT_EQ(batched_widget_updates({&table}, {}, [] { return 7; }), 7);
}

TEST(NormalizedFilterIndex, MatchesAfterNfkcAndCaseFolding) {
    NormalizedFilterIndex<QString> index([](const QString& s) { return s; });
    EXPECT_EQ(index.rebuild({"EURUSD breakout", "GBPJPY fade", "Gold range"}), 3u);
    EXPECT_EQ(index.filter(QString::fromUtf8("\uFF25\uFF35\uFF32")), std::vector<QString>{"EURUSD breakout"});
    EXPECT_EQ(index.filter("GOLD"), std::vector<QString>{"Gold range"});
    EXPECT_EQ(index.filter("   ").size(), 3u);
    index.clear();
    EXPECT_EQ(index.size(), 0u);
}

class RefreshableLabel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int refreshes = 0;
    Q_INVOKABLE void refresh_theme() { ++refreshes; }
};

TEST(WidgetRefreshCoordinator, RefreshesOncePerSignatureAndForgetsDestroyedWidgets) {
    QWidget root;
    auto* first = new RefreshableLabel(&root);
    auto* second = new RefreshableLabel(&root);
    new QWidget(&root);  // no refresh method: not counted
    WidgetRefreshCoordinator coordinator;
    EXPECT_EQ(coordinator.refresh_trees({&root, first}, "refresh_theme", "dark"), (RefreshStats{2, 2, 0}));
    EXPECT_EQ(coordinator.refresh_trees({&root}, "refresh_theme", "dark"), (RefreshStats{2, 0, 2}));
    EXPECT_EQ(coordinator.refresh_trees({&root}, "refresh_theme", "dark", true), (RefreshStats{2, 2, 0}));
    coordinator.invalidate(second);
    EXPECT_EQ(coordinator.refresh_trees({&root}, "refresh_theme", "dark"), (RefreshStats{2, 1, 1}));
    delete first;
    EXPECT_EQ(coordinator.refresh_trees({&root}, "refresh_theme", "light"), (RefreshStats{1, 1, 0}));
    EXPECT_EQ(second->refreshes, 4);
    EXPECT_EQ(coordinator.last_stats(), (RefreshStats{1, 1, 0}));
}

}  // namespace
}  // namespace tav::ui

#include "CoalescingTest.moc"
