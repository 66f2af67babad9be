// The universal history kept between refreshes: after every step of a
// trading session (opens, partial closes, closes, level moves, pending
// orders, a restore, a new presentation) its rows equal a fresh
// build_universal_history over the same sources, and the changes it reports
// lead from the rows before the step to the rows after it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/TradingSessionScript.hpp"
#include "trading/history/UniversalHistoryRows.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;

using Sources = test::TradingSessionScript;

std::map<std::string, const HistoryRow*> by_id(const std::vector<HistoryRowPtr>& rows) {
    std::map<std::string, const HistoryRow*> out;
    for (const HistoryRowPtr& row : rows) out.emplace(row->value.record_id, row.get());
    return out;
}

// r: the restore and u: the new presentation rebuild everything; every other
// step changes only the rows of what it touched.
TEST(UniversalHistoryRows, EqualAFreshBuildAfterEveryStep) {
    const char* sessions[] = {"opcopps", "oopfpsc", "qqxtqopspc", "ooppsrpcf", "opqrxpcu", "ooppsusc", "rocr"};
    for (const char* session : sessions) {
        SCOPED_TRACE(session);
        Sources sources;
        UniversalHistoryRows rows;
        (void)rows.update(sources.history.records(), sources.history.revision(), sources.book->trades_view(),
                          sources.orders, sources.ui);
        std::vector<HistoryRowPtr> before = rows.rows();
        for (const char* step = session; *step != '\0'; ++step) {
            SCOPED_TRACE(std::string("after ") + *step);
            ASSERT_NO_FATAL_FAILURE(sources.step(*step));
            const HistoryRowChanges& changes =
                rows.update(sources.history.records(), sources.history.revision(), sources.book->trades_view(),
                            sources.orders, sources.ui);
            EXPECT_EQ(rows.projections(),
                      build_universal_history(sources.history.records(), sources.trades(), sources.orders, sources.ui)
                          .records());
            EXPECT_EQ(changes.reset, *step == 'r' || *step == 'u');
            if (!changes.reset) {
                // The rows before, less the removed, plus the added, are the rows after.
                std::map<std::string, const HistoryRow*> followed = by_id(before);
                for (const HistoryRowPtr& row : changes.removed) {
                    ASSERT_EQ(followed.erase(row->value.record_id), 1u) << row->value.record_id;
                }
                for (const HistoryRowPtr& row : changes.added) {
                    ASSERT_TRUE(followed.emplace(row->value.record_id, row.get()).second) << row->value.record_id;
                }
                EXPECT_EQ(followed, by_id(rows.rows()));
            }
            before = rows.rows();
        }
    }
}

// An open or a refresh that changes nothing builds no row.
TEST(UniversalHistoryRows, AnOpenOrAnUnchangedRefreshChangesNoRow) {
    Sources sources;
    UniversalHistoryRows rows;
    for (const char step : std::string("oppcoc")) sources.step(step);
    (void)rows.update(sources.history.records(), sources.history.revision(), sources.book->trades_view(),
                      sources.orders, sources.ui);
    const std::vector<HistoryRowPtr> before = rows.rows();
    sources.step('o');
    for (int refresh = 0; refresh < 2; ++refresh) {
        const HistoryRowChanges& changes = rows.update(sources.history.records(), sources.history.revision(),
                                                       sources.book->trades_view(), sources.orders, sources.ui);
        EXPECT_TRUE(changes.empty());
    }
    ASSERT_EQ(rows.rows().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(rows.rows()[i].get(), before[i].get());
}

}  // namespace
}  // namespace tav::trading
