// The order-drafting entry trace: switch, file and line form, precedence of
// the fields, de-duplication, unwritable folders, and the workspace bridge.
#include <gtest/gtest.h>

#include <unistd.h>

#include "DiagnosticsTestSupport.hpp"
#include "core/Json.hpp"
#include "ui/performance/OrdMod001nEntryTrace.hpp"

namespace tav::ui {
namespace {

using testing::environment_of;
using testing::ManualClock;
using testing::read_lines;
using testing::TempFolder;

class EntryTraceTest : public ::testing::Test {
protected:
    OrdMod001nEntryTrace make_trace(std::string switch_value) {
        EntryTraceOptions options;
        options.environment = environment_of({{"TAVRELLO_ORD_MOD_001N_TRACE", std::move(switch_value)}});
        options.logs_directory = [this] { return folder.path() / "Logs"; };
        options.clock = &clock;
        return OrdMod001nEntryTrace(std::move(options));
    }

    TempFolder folder;
    ManualClock clock;
};

TEST_F(EntryTraceTest, SwitchedOffWritesNothingAndTheBridgeReadsNothing) {
    for (const char* value : {"true", "yes", "0", ""}) {
        OrdMod001nEntryTrace trace = make_trace(value);
        bool gathered = false;
        EXPECT_FALSE(trace.trace_entry_event("NEW_DRAFT_CREATED", "f", "SET").has_value()) << value;
        EXPECT_FALSE(trace_ord_mod_001n(
                         trace, [&] { gathered = true; return EntryTraceWorkspaceState{}; }, "MOD_CONFIRM",
                         "PROPAGATE")
                         .has_value());
        EXPECT_FALSE(gathered);
    }
    EXPECT_EQ(testing::entry_count(folder.path()), 0U);
}

TEST_F(EntryTraceTest, RecordLineFileNameAndFieldPrecedence) {
    clock.wall += std::chrono::microseconds{1500};
    OrdMod001nEntryTrace trace = make_trace(" 1 ");
    trace.update_runtime_context(core::Json{{"symbol", "EURUSD"}, {"timeframe", "H1"}});
    const auto record = trace.trace_entry_event("GENERIC_ENTRY_WRITE", "set_draft_entry", "SET", nullptr, 1.1,
                                                std::nullopt, core::Json{{"symbol", "GBPUSD"}, {"value_source", "x"}});
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ((*record)["symbol"], "GBPUSD");  // the caller's field wins over the context
    EXPECT_EQ((*record)["timeframe"], "H1");    // the context wins over the default
    EXPECT_EQ((*record)["modification_session_active"], false);
    EXPECT_EQ((*record)["timestamp_utc"], "2024-03-05T12:00:00.001500+00:00");
    ASSERT_EQ((*record)["call_stack"].size(), 1U);
    EXPECT_EQ((*record)["call_stack"][0].get<std::string>().rfind("OrdMod001nEntryTraceTest.TestBody:", 0), 0U);

    const std::filesystem::path expected = folder.path() / "Logs" / "ORD_MOD_001N" /
                                           ("entry_trace_" + std::to_string(::getpid()) + "_20240305T120000_001500Z.jsonl");
    EXPECT_EQ(trace.trace_path(), expected);
    const auto lines = read_lines(expected);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].rfind("{\"action\":\"SET\",\"call_stack\":[", 0), 0U) << lines[0];
    EXPECT_EQ(lines[0].find(": "), std::string::npos);
    EXPECT_EQ(lines[0], core::dump_json(*record, [] {
                  core::JsonStyle style = core::JsonStyle::compact_sorted();
                  style.ensure_ascii = false;
                  return style;
              }()));
}

TEST_F(EntryTraceTest, RepeatsUnderADedupeKeyAreWrittenOnce) {
    OrdMod001nEntryTrace trace = make_trace("1");
    const auto write = [&](double entry, const char* source) {
        return trace.trace_entry_event("FRAMECONTEXT_DRAFT_ENTRY", "paint", "PROPAGATE", nullptr, entry,
                                       "framecontext.draft_entry", core::Json{{"value_source", source}});
    };
    EXPECT_TRUE(write(1.1, "chart").has_value());
    EXPECT_FALSE(write(1.1, "chart").has_value());
    EXPECT_TRUE(write(1.2, "chart").has_value());
    EXPECT_TRUE(write(1.2, "renderer").has_value());
    EXPECT_EQ(read_lines(trace.trace_path()).size(), 3U);
}

TEST_F(EntryTraceTest, UnwritableFolderLosesTheLineOnly) {
    std::ofstream(folder.path() / "Logs") << "a file where the folder should be";
    OrdMod001nEntryTrace trace = make_trace("1");
    EXPECT_NO_THROW({ EXPECT_TRUE(trace.trace_entry_event("MOD_CANCEL", "f", "PROPAGATE").has_value()); });
}

TEST_F(EntryTraceTest, BridgeClassifiesTheWorkflowAndNamesTheFunction) {
    OrdMod001nEntryTrace trace = make_trace("1");
    EntryTraceWorkspaceState state;
    state.symbol = "EURUSD";
    state.trading_panel_mode = "MARKET";
    state.draft_order_id = "D1";
    state.chart_draft_entry = 1.25;

    auto record = trace_ord_mod_001n(trace, [&] { return state; }, "NEW_DRAFT_CREATED", "SET");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ((*record)["workflow_classification"], "MARKET");
    EXPECT_EQ((*record)["pending_order_id"], "D1");
    EXPECT_EQ((*record)["function"], "trace_ord_mod_001n");
    EXPECT_EQ((*record)["renderer_draft_entry"], 1.25);

    state.pending_order_pricing_entry = 1.2;
    record = trace_ord_mod_001n(trace, [&] { return state; }, "NEW_DRAFT_ENTRY_SET", "UPDATE", nullptr, 1.2,
                                core::Json{{"function", "apply_entry"}, {"value_source", "typed"}});
    EXPECT_EQ((*record)["workflow_classification"], "NEW_ORDER_DRAFT");
    EXPECT_EQ((*record)["function"], "apply_entry");
    EXPECT_EQ((*record)["value_source"], "typed");

    // An inactive session still classifies the workflow, and its target comes first.
    state.modification_session = EntryTraceWorkspaceState::ModificationSession{"P7", "CANCELLED", false};
    record = trace_ord_mod_001n(trace, [&] { return state; }, "MOD_SESSION_CLEANUP_END", "PROPAGATE");
    EXPECT_EQ((*record)["workflow_classification"], "PENDING_MODIFICATION:CANCELLED");
    EXPECT_EQ((*record)["modification_session_active"], false);
    EXPECT_EQ((*record)["pending_order_id"], "P7");
}

}  // namespace
}  // namespace tav::ui
