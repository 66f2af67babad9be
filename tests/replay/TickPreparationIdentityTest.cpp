// Request identities, prepared contexts and the bounded history provider:
// what may be reused or admitted, and why not.
#include <gtest/gtest.h>

#include <thread>

#include "replay/BoundedTickHistoricalContextProvider.hpp"
#include "replay/TickTimeframePreparedContext.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "replay/TickPreparationFixtures.hpp"

namespace tav::replay {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class TickPreparationIdentityTest : public ::testing::Test {
protected:
    void SetUp() override { write_vaza(path, irregular_ticks(20)); }

    BoundedTickHistoricalContextProvider make_provider(std::optional<std::int64_t> session = std::nullopt) {
        TickPreparationInstrument instrument;
        instrument.symbol = " eurusd ";
        instrument.provider = "Dukascopy ";
        instrument.timezone_name = "";
        return BoundedTickHistoricalContextProvider(path, start, instrument, 0, session, sources);
    }

    storage::testing::TempFolder folder;
    fs::path path = folder.path() / "EURUSD_ticks.vaza";
    core::UtcTime start = at_ns(JAN_1_2024_NS + 15 * DAY_NS + 3 * HOUR_NS);
    std::shared_ptr<storage::DatasetSourceCoordinator> sources = std::make_shared<storage::DatasetSourceCoordinator>();
};

TEST_F(TickPreparationIdentityTest, RequestsNormaliseTheirFieldsAndNameEveryOneInTheirDebugKey) {
    const BoundedTickHistoricalContextProvider provider = make_provider();
    const TickTimeframePreparationRequest request = provider.request_identity("h4", 300);
    EXPECT_EQ(request.symbol, "EURUSD");
    EXPECT_EQ(request.provider, "Dukascopy");
    EXPECT_EQ(request.timezone_name, "UTC");
    EXPECT_EQ(request.timeframe, "H4");
    EXPECT_EQ(request.historical_context_policy, "bounded-indexed-ovtb-v1");
    EXPECT_EQ(request.dataset.canonical_path, storage::DatasetSourceCoordinator::dataset_key(path));
    EXPECT_EQ(request.dataset.file_size, static_cast<std::int64_t>(fs::file_size(path)));
    EXPECT_EQ(request.dataset.semantic_timeframe, "Tick");
    EXPECT_EQ(request.replay_start_ns, JAN_1_2024_NS + 15 * DAY_NS + 3 * HOUR_NS);
    EXPECT_EQ(request, provider.request_identity("H4", 300));
    EXPECT_NE(request, provider.request_identity("H4", 299));

    std::vector<std::string> keys;
    const core::Json debug_key = request.debug_key();
    for (const auto& [key, value] : debug_key.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"dataset_path", "dataset_size", "dataset_mtime_ns", "dataset_ticks",
                                              "dataset_chunks", "symbol", "provider", "market_id", "timezone",
                                              "calendar_id", "calendar_version", "timeframe", "replay_start_ns",
                                              "context_bars", "policy", "session_generation",
                                              "source_generation"}));
}

TEST_F(TickPreparationIdentityTest, RejectionReasonsComeInTheirFixedOrder) {
    const BoundedTickHistoricalContextProvider provider = make_provider();
    const TickTimeframePreparationRequest base = provider.request_identity("H1", 10);
    const TickTimeframePreparedContext prepared(base, std::make_shared<const TickBootstrapContext>());

    auto other_file = base;
    other_file.dataset.file_size += 1;
    auto other_start = other_file;
    other_start.replay_start_ns += 1;
    auto other_frame = other_start;
    other_frame.timeframe = "D1";
    auto other_zone = base;
    other_zone.timezone_name = "Europe/London";
    struct Case {
        const TickTimeframePreparationRequest* request;
        std::int64_t generation;
        std::optional<std::string_view> reason;
    };
    const std::int64_t current = base.session_generation;
    for (const Case& c : {Case{&base, current, std::nullopt}, Case{&base, current + 1, "stale_session_generation"},
                          Case{&other_frame, current, "timeframe_mismatch"},
                          Case{&other_start, current, "replay_start_mismatch"},
                          Case{&other_file, current, "dataset_identity_mismatch"},
                          Case{&other_zone, current, "request_identity_mismatch"}}) {
        EXPECT_EQ(prepared.rejection_reason(*c.request, c.generation), c.reason);
        EXPECT_EQ(prepared.can_reuse_for(*c.request, c.generation), !c.reason.has_value());
    }
}

TEST_F(TickPreparationIdentityTest, PrepareBuildsOnceAndReusesUntilTheFileChanges) {
    BoundedTickHistoricalContextProvider provider = make_provider();
    EXPECT_FALSE(provider.is_prepared("H1", 24));
    const auto first = provider.prepare("H1", 24);
    EXPECT_EQ(first->context().candles.size(), 24U);
    EXPECT_TRUE(provider.is_prepared("H1", 24));
    EXPECT_EQ(provider.prepare("H1", 24), first);
    (void)provider.get("D1", 5);
    EXPECT_EQ(provider.cached_timeframes(), (std::vector<std::string>{"H1", "D1"}));

    // The published copy is the caller's own.
    core::CandleSeries copy = first->candles_for_publication();
    copy.set_row(0, core::CandleRow{copy.times()[0], 9.0, 9.0, 9.0, 9.0, 1.0});
    EXPECT_NE(first->context().candles.row(0).open, 9.0);

    // Rewritten in place (no commit): size and time differ, nothing old is reused or admitted.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    write_vaza(path, irregular_ticks(21));
    EXPECT_FALSE(provider.is_prepared("H1", 24));
    EXPECT_FALSE(provider.accepts_prepared(first));
    const auto rebuilt = provider.prepare("H1", 24);
    EXPECT_NE(rebuilt, first);
    EXPECT_TRUE(provider.accepts_prepared(rebuilt));

    // A commit moves the source generation on.
    sources->acquire_commit(path).advance_after_publication();
    EXPECT_FALSE(provider.accepts_prepared(rebuilt));
    EXPECT_EQ(provider.prepare("H1", 24)->request().source_generation, 1);

    const std::int64_t before = provider.generation().current();
    EXPECT_EQ(provider.invalidate_session_contexts(), before + 1);
    EXPECT_TRUE(provider.cached_timeframes().empty());
    EXPECT_FALSE(provider.accepts_prepared(rebuilt));
}

TEST_F(TickPreparationIdentityTest, TheSessionGenerationComesFromTheSourcesUnlessGiven) {
    sources->advance_session("new_replay");
    sources->advance_session("tick_replay_setup");
    EXPECT_EQ(make_provider().generation().current(), 2);
    EXPECT_EQ(make_provider(7).request_identity("H1", 5).session_generation, 7);
}

TEST_F(TickPreparationIdentityTest, ABudgetedSynchronousBuildIsReusedButNotPrepared) {
    BoundedTickHistoricalContextProvider provider = make_provider();
    provider.set_synchronous_tick_budget(600);
    const auto partial = provider.prepare("D1", 300);
    EXPECT_TRUE(partial->context().budget_exhausted);
    EXPECT_LT(partial->context().candles.size(), 15U);
    EXPECT_EQ(provider.prepare("D1", 300), partial);
    EXPECT_FALSE(provider.is_prepared("D1", 300));

    // The full result from elsewhere replaces it.
    BoundedTickHistoricalContextProvider unbounded = make_provider();
    unbounded.set_synchronous_tick_budget(std::nullopt);
    const auto full = unbounded.prepare("D1", 300);
    EXPECT_EQ(full->context().candles.size(), 15U);
    EXPECT_TRUE(provider.accepts_prepared(full));
    EXPECT_TRUE(provider.is_prepared("D1", 300));
    EXPECT_EQ(provider.prepare("D1", 300), full);
}

}  // namespace
}  // namespace tav::replay
