// Saving, loading and checking saved simulations through SessionManager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "setup/SessionManager.hpp"
#include "setup/SimulationFixtures.hpp"
#include "setup/dataset_fingerprint.hpp"
#include "setup/persistence_user_message.hpp"
#include "storage/TempFolder.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using core::Json;
using storage::testing::TempFolder;
using testing::valid_document;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

template <class E>
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& error) {
        return error.what();
    }
    return "<no error>";
}

class SessionManagerFiles : public ::testing::Test {
protected:
    TempFolder folder;
    SessionManager manager{folder.path() / "Sessions"};
    fs::path target = folder.path() / "Sessions" / "EURUSD_2024-03-05_1430.simulation.json";
};

TEST_F(SessionManagerFiles, RoundTripKeepsOrderAndWritesTheExactText) {
    Json state = valid_document();
    state["workspace_state"]["note"] = "Zürich → 東京";
    state["drawings"].push_back(Json::parse(R"({"z": 1, "a": 2.5})"));
    EXPECT_EQ(manager.save_session(target, state), target);
    const std::string written = read_bytes(target);
    EXPECT_NE(written.find("\"note\": \"Zürich → 東京\""), std::string::npos);
    EXPECT_EQ(written.substr(0, 24), "{\n  \"session_version\": 1");
    const Json loaded = manager.load_session(target);
    EXPECT_EQ(loaded, state);
    EXPECT_EQ(core::dump_json(loaded), core::dump_json(state));
    EXPECT_EQ(manager.create_snapshot(loaded).encoded, written);
}

TEST_F(SessionManagerFiles, SecondSaveKeepsTheFirstAsBackupAndNoTemporaryFile) {
    Json state = valid_document();
    manager.save_session(target, state);
    const std::string first = read_bytes(target);
    state["equity"] = 9500.5;
    manager.save_session(target, state);
    EXPECT_EQ(read_bytes(simulation_backup_path(target)), first);
    EXPECT_EQ(manager.load_session(target)["equity"], 9500.5);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"EURUSD_2024-03-05_1430.simulation.json",
                                               "EURUSD_2024-03-05_1430.simulation.json.bak"}));
}

TEST_F(SessionManagerFiles, InvalidOrUnencodableStateTouchesNothing) {
    manager.save_session(target, valid_document());
    const std::string before = read_bytes(target);

    Json invalid = valid_document();
    invalid["session_version"] = 2;
    invalid.erase("symbol");
    EXPECT_EQ(message_of<SimulationUnsupportedVersionError>([&] { manager.save_session(target, invalid); }),
              "Unsupported simulation version. symbol: required field is missing; "
              "session_version: version 2 is unsupported; supported version(s): 1");

    Json unencodable = valid_document();
    unencodable["drawings"].push_back(Json{{"x", std::numeric_limits<double>::quiet_NaN()}});
    EXPECT_EQ(message_of<SimulationSerializationError>([&] { manager.save_session(target, unencodable); })
                  .rfind("Simulation state cannot be serialized safely: ", 0),
              0u);

    Json huge = valid_document();
    huge["workspace_state"]["blob"] = Json::array();
    for (int i = 0; i < 70; ++i) {
        huge["workspace_state"]["blob"].push_back(std::string(1'000'000, 'x'));
    }
    // The limit tried at 64 MiB, so that a document above it stays small.
    const SessionManager limited{folder.path() / "Sessions", nullptr, std::size_t{64} << 20};
    EXPECT_EQ(message_of<SimulationResourceLimitError>([&] { limited.save_session(target, huge); }),
              "Simulation document exceeds the 64 MiB save limit.");
    EXPECT_EQ(read_bytes(target), before);
    EXPECT_FALSE(fs::exists(simulation_backup_path(target)));
}

TEST_F(SessionManagerFiles, UnwritableFolderIsAnIoError) {
    const fs::path blocker = folder.path() / "file";
    write_bytes(blocker, "x");
    const std::string message =
        message_of<SimulationIOError>([&] { manager.save_session(blocker / "a.simulation.json", valid_document()); });
    EXPECT_EQ(message.rfind("I/O failure while saving simulation at " + (blocker / "a.simulation.json").string() + ": ", 0),
              0u);
}

TEST_F(SessionManagerFiles, LoadRefusesBadFilesWithTheirMessages) {
    const fs::path file = folder.path() / "s.json";
    const std::string where = file.string();

    EXPECT_EQ(message_of<SimulationIOError>([&] { (void)manager.load_session(file); })
                  .rfind("I/O failure while loading simulation at " + where + ": ", 0),
              0u);

    // Refused on its size alone: the sparse file is never read.
    { std::ofstream(file, std::ios::binary); }
    fs::resize_file(file, MAX_SIMULATION_FILE_BYTES + 1);
    EXPECT_EQ(message_of<SimulationResourceLimitError>([&] { (void)manager.load_session(file); }),
              "Simulation document exceeds the 2 GiB restore limit.");

    write_bytes(file, "{\"symbol\": \"\xFF\"}");
    EXPECT_EQ(message_of<SimulationCorruptedDataError>([&] { (void)manager.load_session(file); }),
              "Simulation contains corrupted data. $: file is not valid UTF-8");

    write_bytes(file, "{\n  \"a\": tru\n}");
    EXPECT_THAT(message_of<SimulationInvalidJsonError>([&] { (void)manager.load_session(file); }),
                ::testing::MatchesRegex("Invalid JSON in simulation at .*: line [0-9]+, column [1-9][0-9]*: "
                                        "syntax error while parsing value - invalid literal.*"));

    // A broken string of any length: the reader's location and a bounded message.
    write_bytes(file, "{\"a\": \"" + std::string(300'000, 'x') + "\x01\"}");
    const std::string long_token = message_of<SimulationInvalidJsonError>([&] { (void)manager.load_session(file); });
    EXPECT_THAT(long_token, ::testing::StartsWith("Invalid JSON in simulation at " + where +
                                                  ": line 1, column 300008: syntax error while parsing value - "
                                                  "invalid string"));
    EXPECT_LT(long_token.size(), where.size() + 600);

    write_bytes(file, "\xEF\xBB\xBF" + core::dump_json(valid_document()));
    EXPECT_EQ(message_of<SimulationInvalidJsonError>([&] { (void)manager.load_session(file); }),
              "Invalid JSON in simulation at " + where + ": line 1, column 1: unexpected UTF-8 byte order mark");

    write_bytes(file, "[1, 2]");
    EXPECT_EQ(message_of<SimulationSchemaMismatchError>([&] { (void)manager.load_session(file); }),
              "Simulation schema mismatch. $: top-level JSON value must be an object");
}

TEST_F(SessionManagerFiles, DeepBracketsAndHugeIntegersFailCleanly) {
    const fs::path file = folder.path() / "s.json";
    write_bytes(file, "{\"x\": " + std::string(2'000'000, '[') + std::string(2'000'000, ']') + "}");
    EXPECT_EQ(message_of<SimulationResourceLimitError>([&] { (void)manager.load_session(file); }),
              "Simulation exceeds safe restore limits. $: nesting exceeds 32 levels");

    // Below the parser ceiling the validator names the place.
    Json deep = valid_document();
    std::string text = core::dump_json(deep);
    text.insert(text.size() - 1, ", \"x\": " + std::string(100, '[') + std::string(100, ']'));
    write_bytes(file, text);
    EXPECT_NE(message_of<SimulationResourceLimitError>([&] { (void)manager.load_session(file); })
                  .find("[0]: nesting exceeds 32 levels"),
              std::string::npos);

    text = core::dump_json(valid_document());
    text.insert(text.size() - 1, ", \"replay_current_index\": 123456789012345678901234567890");
    write_bytes(file, text);
    EXPECT_EQ(message_of<SimulationSchemaMismatchError>([&] { (void)manager.load_session(file); }),
              "Simulation schema mismatch. replay_current_index: must be an integer");
}

TEST_F(SessionManagerFiles, ARefusalOfManyOffendersNamesTheFirstFewAndCountsTheRest) {
    // 100,000 numbers each one level too deep, inside one drawing.
    std::string text = core::dump_json(valid_document());
    std::string deep = std::string(30, '[');
    for (int i = 0; i < 100'000; ++i) deep += i == 0 ? "1" : ",1";
    deep += std::string(30, ']');
    const std::string empty_drawings = "\"drawings\": []";
    const std::size_t drawings = text.find(empty_drawings);
    ASSERT_NE(drawings, std::string::npos);
    text.replace(drawings, empty_drawings.size(), "\"drawings\": [{\"points\": " + deep + "}]");
    const fs::path file = folder.path() / "deep.simulation.json";
    write_bytes(file, text);
    try {
        (void)manager.load_session(file);
        FAIL() << "the file was accepted";
    } catch (const SimulationResourceLimitError& error) {
        const std::string message = error.what();
        EXPECT_LT(message.size(), 2048U) << message.substr(0, 300);
        EXPECT_TRUE(message.starts_with("Simulation exceeds safe restore limits. "
                                        "$.drawings[0].points[0][0][0]"))
            << message.substr(0, 300);
        EXPECT_TRUE(message.ends_with("; and 99,990 more issues")) << message;
        const SimulationValidationResult& result = error.validation_result();
        EXPECT_EQ(result.issue_count(), 100'000U);
        EXPECT_EQ(result.issues().size(), SimulationValidationResult::MAX_KEPT_ISSUES);
        EXPECT_FALSE(result.is_valid());
    }
}

// A document of `shape` about `bytes` long: legal, shallow enough, within
// every count limit, but of values a few bytes each.
std::string many_small_values(std::string_view shape, std::size_t bytes) {
    std::string text = core::dump_json(valid_document());
    std::string payload;
    std::string key;
    if (shape == "nested objects") {
        key = "\"drawings\": []";
        std::string chain;
        for (int i = 0; i < 30; ++i) chain += "{\"a\":";
        chain += "0" + std::string(30, '}');
        payload = "\"drawings\": [" + chain;
        while (payload.size() < bytes) payload += "," + chain;
        payload += "]";
    } else if (shape == "wide object") {
        key = "\"workspace_state\": {}";
        payload = "\"workspace_state\": {\"k0\":0";
        for (int i = 1; payload.size() < bytes; ++i) payload += ",\"k" + std::to_string(i) + "\":0";
        payload += "}";
    } else {
        // Empty trades are read into records, each adding an identity and issues.
        const std::string section = shape == "small trades" ? "closed_trades" : "drawings";
        key = "\"" + section + "\": []";
        payload = "\"" + section + "\": [{}";
        while (payload.size() < bytes) payload += ",{}";
        payload += "]";
    }
    text.replace(text.find(key), key.size(), payload);
    return text;
}

TEST_F(SessionManagerFiles, DocumentsOfManySmallValuesAreRefusedWhileTheyAreRead) {
    // The limits scale with the file limit: 1 MiB here.
    const SessionManager small{folder.path() / "Sessions", nullptr, std::size_t{1} << 20};
    const fs::path file = folder.path() / "many.simulation.json";
    const auto load = [&](bool records) {
        if (records) (void)small.load_validated_session(file);
        else (void)small.load_session(file);
    };
    const std::string too_many_values = "$: document holds more values than a simulation can";
    const std::pair<std::string_view, std::string> shapes[] = {
        {"nested objects", too_many_values},
        {"wide object", too_many_values},
        // More drawings than a simulation holds: refused at the first one too many.
        {"small objects", "drawings: contains more than 50,000 items"},
        {"small trades", too_many_values},
    };
    for (const auto& [shape, refusal] : shapes) {
        SCOPED_TRACE(shape);
        write_bytes(file, many_small_values(shape, 900'000));
        for (const bool records : {false, true}) {
            EXPECT_EQ(message_of<SimulationResourceLimitError>([&] { load(records); }),
                      "Simulation exceeds safe restore limits. " + refusal);
        }
    }
    // An object wider than any a simulation holds is refused at its first
    // member too many, however little its members take.
    std::string wide = core::dump_json(valid_document());
    std::string members = "\"workspace_state\": {\"0\":0";
    for (std::size_t i = 1; i <= MAX_OBJECT_MEMBERS; ++i) members += fmt::format(",\"{}\":0", i);
    wide.replace(wide.find("\"workspace_state\": {}"), 21, members + "}");
    write_bytes(file, wide);
    const SessionManager manager{folder.path() / "Sessions"};
    for (const bool records : {false, true}) {
        EXPECT_EQ(message_of<SimulationResourceLimitError>([&] {
                      if (records) (void)manager.load_validated_session(file);
                      else (void)manager.load_session(file);
                  }),
                  fmt::format("Simulation exceeds safe restore limits. $: an object holds more than {} members",
                              MAX_OBJECT_MEMBERS));
    }
    wide.replace(wide.rfind(fmt::format(",\"{}\":0", MAX_OBJECT_MEMBERS)),
                 fmt::format(",\"{}\":0", MAX_OBJECT_MEMBERS).size(), "");
    write_bytes(file, wide);
    EXPECT_EQ(manager.load_session(file)["workspace_state"].size(), MAX_OBJECT_MEMBERS);
    // A document of ordinary drawings as large loads.
    Json state = valid_document();
    for (int i = 0; i < 2'500; ++i) {
        state["drawings"].push_back(Json{{"id", "drawing-" + std::to_string(i)}, {"tool", "trend_line"},
                                         {"points", Json::array({Json{{"time", "2024-03-05T14:30:00+00:00"},
                                                                      {"price", 1.0845}},
                                                                 Json{{"time", "2024-03-05T15:30:00+00:00"},
                                                                      {"price", 1.0877}}})},
                                         {"color", "#2962FF"}, {"width", 2}, {"visible", true}});
    }
    small.save_session(target, state);
    EXPECT_GT(fs::file_size(target), std::size_t{700'000});
    EXPECT_EQ(small.load_session(target), state);
}

TEST(SimulationValidationResultBounds, TheErrorIsChosenFromEveryIssueNotOnlyTheKeptOnes) {
    std::vector<SimulationValidationIssue> issues(
        300, {std::string(issue_codes::RESOURCE_LIMIT), "$.x", "nesting exceeds 32 levels"});
    // Found after the kept ones, as the domain checks come after the resource walk.
    issues.push_back({std::string(issue_codes::CORRUPTED_DATA), "closed_trades[0].trade_id",
                      "duplicate stable trade identity"});
    const SimulationValidationResult result(issues);
    EXPECT_EQ(result.issue_count(), 301U);
    EXPECT_TRUE(result.has_code(issue_codes::CORRUPTED_DATA));
    EXPECT_THROW(throw_validation_error(result), SimulationCorruptedDataError);
    // A path without bound is cut in the summary; a single issue has no count.
    const std::string long_path = "$." + std::string(100'000, 'k');
    const SimulationValidationResult one(std::vector<SimulationValidationIssue>{
        {std::string(issue_codes::PRIVACY_VIOLATION), long_path, "secret"}});
    EXPECT_LT(one.summary().size(), 400U);
    EXPECT_TRUE(one.summary().ends_with("...: secret")) << one.summary().substr(250);
}

TEST(DatasetFingerprint, KnownVectorsAndBothSamples) {
    TempFolder folder;
    const fs::path file = folder.path() / "d.vaza";
    write_bytes(file, "");
    EXPECT_EQ(dataset_fingerprint(file),
              "sha256-sampled-v1:0:af529108e15d7edff67c28b59e52d9c26973f3b4eed02b47f8e1f3808888b45f");
    write_bytes(file, "abc");
    EXPECT_EQ(dataset_fingerprint(file),
              "sha256-sampled-v1:3:9e5ccbd4c6b12edf8220227cbcc364eecb2e43cf092267800f565b28da464a91");
    std::string data(1'572'864, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>((i * 7 + 3) % 251);
    }
    write_bytes(file, data);
    EXPECT_EQ(dataset_fingerprint(file),
              "sha256-sampled-v1:1572864:005092509ff654943a8396fff67f027c33cdb228190d668eac19ded2608baf47");
    EXPECT_EQ(message_of<SimulationIOError>([&] { (void)dataset_fingerprint(folder.path() / "none"); }),
              "Replay dataset could not be fingerprinted: " + (folder.path() / "none").string());
}

class DatasetChecks : public ::testing::Test {
protected:
    DatasetChecks() {
        fs::create_directories(layout.workspace_directory / "Data" / "Tick");
        write_bytes(dataset, "time,bid,ask\n");
        state["replay_mode"] = "Tick Replay";
        state["current_tick_index"] = 4;
        state["tick_replay_state"]["tick_csv_path"] = "workspace:Data/Tick/EURUSD.csv";
        state["dataset_identity"] = "EURUSD ticks";
    }
    TempFolder folder;
    storage::ApplicationLayout layout = storage::ApplicationLayout::from_project_root(folder.path());
    storage::UserDataManager user_data{layout, folder.path() / "settings.json"};
    fs::path dataset = folder.path() / "workspace" / "Data" / "Tick" / "EURUSD.csv";
    SessionManager manager{folder.path()};
    Json state = valid_document();
};

TEST_F(DatasetChecks, PreflightResolvesChecksAndNamesTheDataset) {
    const auto resolve = workspace_dataset_resolver(user_data);
    state["dataset_fingerprint"] = dataset_fingerprint(dataset);
    const auto requirement = manager.preflight_dataset(state, resolve);
    EXPECT_EQ(requirement.path, dataset);
    EXPECT_EQ(requirement.dataset_identity, "EURUSD ticks");
    EXPECT_EQ(requirement.replay_mode, "Tick Replay");

    write_bytes(dataset, "time,bid,ask\n1,2,3\n");
    EXPECT_EQ(message_of<SimulationDatasetError>([&] { (void)manager.preflight_dataset(state, resolve); }),
              "Required dataset fingerprint does not match EURUSD ticks. The current session was not changed.");

    state["tick_replay_state"]["tick_csv_path"] = "workspace:Data/Tick/missing.csv";
    EXPECT_EQ(message_of<SimulationDatasetError>([&] { (void)manager.preflight_dataset(state, resolve); }),
              "Required dataset is unavailable: EURUSD ticks. The current session was not changed.");
    state["dataset_identity"] = "";
    state["tick_replay_state"]["tick_csv_path"] = "";
    EXPECT_EQ(message_of<SimulationDatasetError>([&] { (void)manager.preflight_dataset(state, resolve); }),
              "Required dataset is unavailable: Unknown dataset. The current session was not changed.");
}

TEST_F(DatasetChecks, WorkspacePathsThatLeaveTheWorkspaceAreUnavailable) {
    const fs::path outside = folder.path() / "outside.csv";
    write_bytes(outside, "x");
    fs::create_symlink(outside, layout.workspace_directory / "Data" / "Tick" / "link.csv");
    const auto resolve = workspace_dataset_resolver(user_data);
    EXPECT_EQ(resolve("workspace:../outside.csv"), "");
    EXPECT_EQ(resolve("workspace:Data/Tick/link.csv"), "");
    EXPECT_EQ(resolve(outside.string()), outside.string());
    state["tick_replay_state"]["tick_csv_path"] = "workspace:Data/Tick/link.csv";
    EXPECT_EQ(message_of<SimulationDatasetError>([&] { (void)manager.preflight_dataset(state, resolve); }),
              "Required dataset is unavailable: EURUSD ticks. The current session was not changed.");
}

TEST_F(DatasetChecks, ShapeCheckCursorSymbolTimeframeAndRange) {
    const auto requirement = manager.preflight_dataset(state, workspace_dataset_resolver(user_data));
    const auto shape_error = [&](long long rows, std::optional<std::string_view> symbol,
                                 std::optional<std::string_view> timeframe, storage::TimeValue first = {},
                                 storage::TimeValue last = {}) {
        return message_of<SimulationDatasetError>(
            [&] { manager.validate_dataset_shape(state, requirement, rows, symbol, timeframe, first, last); });
    };
    EXPECT_EQ(shape_error(4, {}, {}),
              "Required dataset EURUSD ticks does not contain saved replay cursor 4. The current session was not changed.");
    EXPECT_EQ(shape_error(5, "eurusd", "M1"), "<no error>");
    EXPECT_EQ(shape_error(5, "GBPUSD", {}),
              "Dataset symbol GBPUSD does not match saved symbol EURUSD. The current session was not changed.");
    EXPECT_EQ(shape_error(5, {}, "m1"),
              "Dataset timeframe m1 does not match saved timeframe M1. The current session was not changed.");

    state["replay_mode"] = "Candle Replay";
    state["replay_current_index"] = 4;
    EXPECT_EQ(shape_error(4, {}, {}), "<no error>");
    EXPECT_EQ(shape_error(0, {}, {}),
              "Required dataset EURUSD ticks does not contain saved replay cursor 4. The current session was not changed.");

    state["replay_current_timestamp"] = "2024-03-05T14:30:00+02:00";
    EXPECT_EQ(shape_error(4, {}, {}, "2024-03-05T12:30:00Z", "2024-03-06T00:00:00"), "<no error>");
    EXPECT_EQ(shape_error(4, {}, {}, "2024-03-01T00:00:00Z", "2024-03-05T12:30:00+00:00"), "<no error>");
    EXPECT_EQ(shape_error(4, {}, {}, "2024-03-05T12:30:01Z", "2024-03-06T00:00:00Z"),
              "Dataset date range does not contain saved replay timestamp 2024-03-05T14:30:00+02:00. The current "
              "session was not changed.");
}

TEST(SessionManager, DefaultNamesAndBackupName) {
    const SessionManager manager{fs::path("/w/Sessions")};
    using namespace std::chrono;
    const core::LocalTime at = local_days{2024y / March / 5} + hours{14} + minutes{30} + seconds{59};
    EXPECT_EQ(manager.default_simulation_path("EUR/USD", at), fs::path("/w/Sessions/EURUSD_2024-03-05_1430.simulation.json"));
    EXPECT_EQ(manager.default_simulation_path("/\\", at), fs::path("/w/Sessions/SIMULATION_2024-03-05_1430.simulation.json"));
    EXPECT_EQ(manager.default_session_path("", at), fs::path("/w/Sessions/SESSION_2024-03-05_1430.session.json"));
    EXPECT_EQ(simulation_backup_path("/w/Sessions/a.simulation.json"), fs::path("/w/Sessions/a.simulation.json.bak"));
}

TEST(SessionManager, WorkspaceStateHooks) {
    const SessionManager manager;
    int workspace = 7;
    EXPECT_EQ(manager.collect_workspace_state(workspace), Json::object());
    const auto provider = [](int& w) { return Json::object({{"w", w}}); };
    EXPECT_EQ(manager.collect_workspace_state(workspace, provider), Json::object({{"w", 7}}));
    EXPECT_EQ(manager.restore_workspace_state(workspace, valid_document(),
                                              [](int& w, const Json& doc) { return w + doc["session_version"].get<int>(); }),
              8);
    EXPECT_THROW(manager.restore_workspace_state(workspace, Json::array()), SimulationSchemaMismatchError);
}

//! The real schema pass, counted.
class SessionManagerTestCountingValidator final : public SimulationSchemaValidator {
public:
    SimulationValidationResult validate(const Json& document) const override {
        ++passes;
        return SimulationSchemaValidator::validate(document);
    }
    mutable int passes = 0;
};

// A load validates its document once: the dataset checks of the same manager
// trust the document it admitted and still make their own checks; a plain
// tree, a document another validator admitted and a default-made one are
// validated as before.
TEST(SessionManagerValidatedDocument, ALoadValidatesOnceAndAnythingElseIsValidatedAgain) {
    TempFolder folder;
    const fs::path dataset = folder.path() / "EURUSD.csv";
    write_bytes(dataset, "time,open,high,low,close\n");
    const auto counting = std::make_shared<SessionManagerTestCountingValidator>();
    const SessionManager manager{folder.path(), counting};
    Json state = valid_document();
    state["original_csv_path"] = dataset.string();
    const fs::path file = manager.save_session(folder.path() / "run.simulation.json", state);
    const DatasetPathResolver resolve = [](std::string_view saved) { return std::string(saved); };

    counting->passes = 0;
    const ValidatedSimulationDocument loaded = manager.load_validated_session(file);
    EXPECT_EQ(loaded.json(), state);
    EXPECT_TRUE(loaded.validated_by(manager.validator()));
    const SimulationDatasetRequirement requirement = manager.preflight_dataset(loaded, resolve);
    EXPECT_EQ(requirement.path, dataset);
    manager.validate_dataset_shape(loaded, requirement, 5);
    EXPECT_EQ(&manager.require_valid_state(loaded), &loaded.json());
    EXPECT_EQ(counting->passes, 1);
    const std::string short_dataset = "Required dataset " + dataset.string() +
                                      " does not contain saved replay cursor 5. The current session was not changed.";
    EXPECT_EQ(message_of<SimulationDatasetError>([&] { manager.validate_dataset_shape(loaded, requirement, 4); }),
              short_dataset);
    EXPECT_EQ(counting->passes, 1);

    EXPECT_EQ(message_of<SimulationDatasetError>([&] { manager.validate_dataset_shape(loaded.json(), requirement, 4); }),
              short_dataset);
    (void)manager.preflight_dataset(loaded.json(), resolve);
    EXPECT_EQ(counting->passes, 3);
    const auto other_validator = std::make_shared<SessionManagerTestCountingValidator>();
    const SessionManager other{folder.path(), other_validator};
    (void)other.preflight_dataset(loaded, resolve);
    EXPECT_FALSE(loaded.validated_by(other.validator()));
    EXPECT_EQ(other_validator->passes, 1);
    EXPECT_EQ(message_of<SimulationPersistenceError>([&] { (void)manager.require_valid_state(ValidatedSimulationDocument{}); }),
              message_of<SimulationPersistenceError>([&] { (void)manager.require_valid_state(Json()); }));
    EXPECT_EQ(manager.load_session(file), state);
}

TEST(PersistenceUserMessage, ChoosesTheTextByKindAndOperation) {
    const SimulationValidationResult result;
    EXPECT_EQ(persistence_user_message(SimulationUnsupportedVersionError(result), "restore"),
              "This simulation was created with an unsupported persistence version.\n\nThe current session was not "
              "changed. Open it with a compatible application version.");
    EXPECT_EQ(persistence_user_message(SimulationDatasetError("Required dataset is unavailable: X."), "save"),
              "Required dataset is unavailable: X.");
    EXPECT_EQ(persistence_user_message(SimulationResourceLimitError("x"), "save"),
              "The simulation exceeds the supported recovery limits.\n\nThe current session was not changed. Verify "
              "that the file is a genuine simulator save.");
    EXPECT_EQ(persistence_user_message(SimulationIOError("disk /a/b"), "SAVE"),
              "Simulation save failed.\n\nThe running simulation was not changed and any previous valid save was "
              "preserved where possible. Choose another location, check available disk space, or close the "
              "destination file if it is open.");
    EXPECT_EQ(persistence_user_message(SimulationInvalidJsonError("line 1"), "restore"),
              "The simulation could not be validated and restored.\n\nThe current session was not changed. Check that "
              "the file is a complete supported simulation save.");
}

}  // namespace
}  // namespace tav::setup
