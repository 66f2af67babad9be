#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "core/IsoTime.hpp"
#include "core/Sha256.hpp"
#include "news/DOZAReader.hpp"
#include "news/DOZAWriter.hpp"
#include "news/NewsFixtures.hpp"
#include "support/ExceptionMessage.hpp"
#include "support/PublicationKills.hpp"

namespace tav::news {
namespace {

using core::Json;
using namespace std::chrono;
namespace fs = std::filesystem;

core::UtcTime utc(std::string_view iso) {
    return core::parse_iso_datetime(iso)->utc_us();
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void put_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

Json payload_of(const fs::path& file) {
    return core::parse_json(file_bytes(file).substr(DOZA_MAGIC.size()));
}

// Writes `payload` back, with a footer checksum matching its sections when `reseal`.
void put_payload(const fs::path& file, Json payload, bool reseal, std::optional<int> indent = std::nullopt) {
    if (reseal) {
        Json logical = payload;
        logical.erase("footer");
        payload["footer"]["logical_sha256"] = core::sha256_hex(core::dump_json(logical, core::JsonStyle::compact_sorted()));
    }
    core::JsonStyle style = core::JsonStyle::compact_sorted();
    if (indent) {
        style = core::JsonStyle::indented(*indent, true);
    }
    put_bytes(file, std::string(DOZA_MAGIC) + core::dump_json(payload, style));
}

// Three events of one provider: scheduled CPI, a tentative report and a scheduled
// global meeting, handed over in that order.
std::vector<NormalizedNewsEvent> sample_events() {
    Json tentative = test::cpi_raw();
    tentative["title"] = "Treasury Currency Report";
    tentative["time_status"] = "tentative";
    tentative["currency"] = "GBP";
    tentative["country"] = "GB";
    Json global = test::cpi_raw();
    global["title"] = "OPEC Meeting";
    global["currency"] = "";
    global["local_date"] = "2026-03-10";
    return {test::normalized(test::cpi_raw()), test::normalized(tentative), test::normalized(global)};
}

// Events whose every kind of field holds what the format's text must escape or keep:
// quotes, backslashes, control characters, DEL, non-ASCII and characters beyond U+FFFF,
// empty texts, negative numbers, lists, and raw rows nested with every JSON kind.
std::vector<NormalizedNewsEvent> awkward_events() {
    std::vector<NormalizedNewsEvent> events;
    const char* const titles[] = {"Say \"hi\" \\ back/slash", "Tab\tnew\nline\r\b\f\x01\x1f\x7f",
                                  "Z\u00fcrich \u65e5\u672c \U0001F600 \u2028", "{\"q\":[1,2]}, ]} end"};
    int n = 0;
    for (const char* title : titles) {
        Json raw = test::cpi_raw();
        raw["title"] = title;
        raw["local_time"] = std::string(8 + n < 10 ? "0" : "") + std::to_string(8 + n) + ":30";
        raw["nested"] = {{"n", -5}, {"big", 9007199254740993LL}, {"list", {1, true, nullptr, "x", Json::array()}},
                         {"\u043a\u043b\u044e\u0447", {{"z", Json::object()}, {"a", "\u00e9"}}}};
        events.push_back(test::changed(test::normalized(raw), [&](NormalizedNewsEventFields& e) {
            e.importance_rank = n == 0 ? std::optional<int>() : std::optional<int>(n);
            e.tags = {"", "t\u00e4g", title};
            e.affected_symbols = n % 2 == 0 ? std::vector<std::string>{} : std::vector<std::string>{"EURUSD", "XAUUSD"};
            e.notes = n == 1 ? std::optional<std::string>("") : std::optional<std::string>();
            e.category = title;
            e.values["actual"] = NormalizedNewsValue::from_raw(n == 2 ? std::optional<std::string_view>("-1,234.5K")
                                                                      : std::optional<std::string_view>());
            e.source.detail_url = "https://example.test/a?b=\"c\"";
        }));
        ++n;
    }
    return events;
}

// How a replay's read of the file ends: "" when it reads the runtime events a full read
// gives, else the message it refused the file with.
std::string replay_read_refusal(const fs::path& file) {
    try {
        const std::vector<NewsEvent> events = DOZAReader().read_runtime_events(file);
        return events == DOZAReader().read(file).to_runtime_events() ? "" : "events differ from a full read";
    } catch (const DOZADatabaseError& error) {
        return error.what();
    }
}

DOZAWriter fixed_writer(std::string uuid = "00000000-0000-4000-8000-000000000001",
                        core::UtcTime now = utc("2026-01-02T03:04:05.678901Z")) {
    return DOZAWriter("phase66", {[uuid] { return uuid; }, [now] { return now; }});
}

class DOZADatabaseTest : public ::testing::Test {
protected:
    test::ScratchFolder scratch;
    fs::path file() const { return scratch.path() / "news.doza"; }
    std::vector<fs::path> folder_entries() const {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(scratch.path())) {
            entries.push_back(entry.path().filename());
        }
        return entries;
    }
};

TEST_F(DOZADatabaseTest, WritesAndReadsBack) {
    const std::vector<NormalizedNewsEvent> events = sample_events();
    const DatabaseInfo info = fixed_writer().write(events, scratch.path(), "Fixture Feed", "1.2");
    EXPECT_TRUE(info.installed);
    EXPECT_EQ(info.database_path, file());
    EXPECT_EQ(info.event_count, 3);
    EXPECT_EQ(info.coverage_text(), "2026-03-10 to 2026-03-11");
    EXPECT_EQ(info.validation_status, "passed");
    EXPECT_EQ(info.database_size_bytes, fs::file_size(file()));
    EXPECT_EQ(info.last_updated, utc("2026-01-02T03:04:05.678Z"));
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"news.doza"}) << "no temporary file stays behind";

    const DOZADatabase database = DOZAReader().read(file());
    // Records: the unscheduled event first, then by time.
    ASSERT_EQ(database.events.size(), 3U);
    EXPECT_EQ(database.events[0], events[1]);
    EXPECT_EQ(database.events[1]->title, "OPEC Meeting");
    EXPECT_EQ(database.events[2], events[0]);
    EXPECT_EQ(database.metadata["database_uuid"], "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(database.checksum, payload_of(file())["footer"]["logical_sha256"]);
    EXPECT_TRUE(DOZAReader().validate(file()).passed);

    // Only the scheduled event in a supported currency reaches the replay.
    const std::vector<NewsEvent> runtime = database.to_runtime_events();
    ASSERT_EQ(runtime.size(), 1U);
    EXPECT_EQ(runtime[0], NewsEvent(utc("2026-03-11T12:30:00Z"), "USD", NewsImpact::HIGH, "US CPI", "", "0.3%", "0.4%"));

    const DatabaseInfo installed = DOZAWriter().prepare_database_info(scratch.path());
    EXPECT_EQ(installed, info);
}

// A write killed at each step of its publication leaves the earlier database
// or the whole new one, and the next start leaves nothing else in the folder.
TEST_F(DOZADatabaseTest, AWriteKilledAtEachStepLeavesNothingBehindAfterTheNextStart) {
    const std::vector<NormalizedNewsEvent> events = sample_events();
    for (const auto step : {core::PublicationStep::TEMP_WRITTEN, core::PublicationStep::SYNCED,
                            core::PublicationStep::BEFORE_RENAME, core::PublicationStep::RENAMED}) {
        const tav::test::KillPoint point{step, "news.doza"};
        SCOPED_TRACE(::testing::PrintToString(point));
        DOZAWriter().write({}, scratch.path());
        ASSERT_EQ(tav::test::run_killed_at(point, [&] { (void)DOZAWriter().write(events, scratch.path()); }),
                  tav::test::KillOutcome::KILLED);
        EXPECT_EQ(DOZAReader().read(file()).events.size(), step == core::PublicationStep::RENAMED ? 3U : 0U);
        ASSERT_TRUE(tav::test::run_as_next_start([&] { (void)DOZAWriter::remove_stale_temporaries(scratch.path()); }));
        EXPECT_EQ(folder_entries(), std::vector<fs::path>{"news.doza"});
    }
}

TEST_F(DOZADatabaseTest, PinsTheFileBytes) {
    // Written once by this writer and checked by hand against the format; any change of
    // the bytes breaks reading by other copies of the program.
    const char* root = std::getenv("TAV_SOURCE_DIR");
    const fs::path golden = fs::path(root != nullptr ? root : "../..") / "tests/news/golden/news.doza";
    fixed_writer().write(sample_events(), scratch.path(), "Fixture Feed", "1.2");
    EXPECT_EQ(file_bytes(file()), file_bytes(golden));
}

TEST_F(DOZADatabaseTest, EmptyWriteAndRepeatedWrites) {
    DOZAWriter().write({}, scratch.path());
    const Json empty = payload_of(file());
    const Json& metadata = empty["metadata"];
    EXPECT_EQ(metadata["event_count"], 0);
    EXPECT_EQ(metadata["coverage_start_local_date"], nullptr);
    EXPECT_EQ(metadata["coverage_end_utc"], nullptr);
    EXPECT_EQ(metadata["currency_set"], Json::array());
    ASSERT_EQ(metadata["providers"].size(), 1U);
    EXPECT_EQ(metadata["providers"][0]["provider_key"], "unknown");
    EXPECT_EQ(metadata["providers"][0]["provider_name"], "Unknown");
    EXPECT_TRUE(DOZAReader().read(file()).events.empty());
    DOZAWriter().write({}, scratch.path(), "Forex Factory");
    EXPECT_EQ(payload_of(file())["metadata"]["providers"][0]["provider_key"], "Forex Factory");

    // Two writes of the same events differ only in identity, times and what derives from them.
    const std::vector<NormalizedNewsEvent> events = sample_events();
    DOZAWriter().write(events, scratch.path());
    Json first = payload_of(file());
    DOZAWriter().write(events, scratch.path());
    Json second = payload_of(file());
    EXPECT_NE(first["header"]["file_uuid"], second["header"]["file_uuid"]);
    EXPECT_EQ(first["metadata"]["providers"][0]["provider_name"], "Fixture");
    for (Json* payload : {&first, &second}) {
        for (const char* key : {"file_uuid", "created_utc_ms", "header_crc32c"}) {
            (*payload)["header"].erase(key);
        }
        for (const char* key : {"database_uuid", "created_utc", "last_updated_utc"}) {
            (*payload)["metadata"].erase(key);
        }
        for (const char* key : {"logical_sha256", "file_sha256", "section_directory"}) {
            (*payload)["footer"].erase(key);
        }
    }
    EXPECT_EQ(first, second);
}

TEST_F(DOZADatabaseTest, UpdatesMergeNewerReleases) {
    std::vector<NormalizedNewsEvent> events = sample_events();
    // Into an empty folder an update is a write, marked incremental.
    fixed_writer("uuid-a", utc("2026-01-02T00:00:00Z")).update({events.data(), 2}, scratch.path());
    EXPECT_EQ(payload_of(file())["metadata"]["providers"][0]["retrieval_mode"], "incremental");

    // The stored CPI gets its actual value; the third event is new.
    const NormalizedNewsEvent released = test::changed(events[0], [](auto& e) {
        e.values["actual"] = NormalizedNewsValue::from_raw("0.5%");
    });
    const std::vector<NormalizedNewsEvent> incoming = {released, events[2]};
    const DatabaseInfo info = fixed_writer("uuid-b", utc("2026-01-05T00:00:00Z")).update(incoming, file(), "Feed");
    EXPECT_EQ(info.event_count, 3);
    const DOZADatabase database = DOZAReader().read(file());
    EXPECT_EQ(database.metadata["database_uuid"], "uuid-a");
    EXPECT_EQ(database.metadata["created_utc"], "2026-01-02T00:00:00.000Z");
    EXPECT_EQ(database.metadata["last_updated_utc"], "2026-01-05T00:00:00.000Z");
    EXPECT_EQ(database.metadata["providers"][0]["provider_name"], "Feed");
    EXPECT_EQ(database.events.size(), 3U);
    EXPECT_EQ(database.to_runtime_events().at(0).actual(), "0.5%");

    // A new release of a stored event (its forecast moved since) takes that event's place.
    const auto release_of = [&](const std::string& id, const char* forecast) {
        return test::changed(released, [&](auto& e) {
            e.release_id = "doza:release:v1:" + id;
            e.provider_release_id = id;
            e.values["forecast"] = NormalizedNewsValue::from_raw(forecast);
        });
    };
    const NormalizedNewsEvent moved = release_of("moved", "0.6%");
    fixed_writer("uuid-c", utc("2026-01-06T00:00:00Z")).update({&moved, 1}, file());
    const DOZADatabase superseded = DOZAReader().read(file());
    std::set<std::string> release_ids;
    for (const NormalizedNewsEvent& event : superseded.events) {
        release_ids.insert(event->release_id);
    }
    EXPECT_EQ(release_ids, (std::set<std::string>{moved->release_id, events[1]->release_id, events[2]->release_id}));
    EXPECT_EQ(superseded.event_index["by_internal_event_id"][moved->internal_event_id], moved->release_id);
    EXPECT_EQ(superseded.to_runtime_events().at(0).forecast(), "0.6%");
    EXPECT_EQ(superseded.metadata["database_uuid"], "uuid-a");

    // Two releases of one stored event in one batch are refused and the file stays byte for byte,
    // whether or not one of them is the stored release.
    const std::string before = file_bytes(file());
    const std::vector<std::vector<NormalizedNewsEvent>> refused = {
        {moved, release_of("later", "0.7%")},
        {release_of("later", "0.7%"), release_of("latest", "0.8%")},
        {release_of("later", "0.7%"), moved},
    };
    for (const auto& batch : refused) {
        EXPECT_EQ(test_support::message_of<DOZADatabaseError>([&] { DOZAWriter().update(batch, file()); }),
                  "Normalized events failed DOZA validation: duplicate-internal-event-id");
    }
    EXPECT_EQ(file_bytes(file()), before);
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"news.doza"});
}

TEST_F(DOZADatabaseTest, RefusesBatchesBeforeWriting) {
    const std::vector<NormalizedNewsEvent> events = sample_events();
    DOZAWriter().write(events, scratch.path());
    const std::string before = file_bytes(file());
    const std::vector<NormalizedNewsEvent> shared_release = {
        events[0], test::changed(events[1], [&](auto& e) { e.release_id = events[0]->release_id; })};
    EXPECT_EQ(test_support::message_of<DOZADatabaseError>([&] { DOZAWriter().write(shared_release, file()); }),
              "Normalized events failed DOZA validation: duplicate-release-id");
    // Exact decimals are stored as text; a fractional number has no canonical form.
    const NormalizedNewsEvent fractional =
        test::changed(events[0], [](auto& e) { e.source.provider_raw["ratio"] = 0.5; });
    EXPECT_THROW(DOZAWriter().write({&fractional, 1}, file()), DOZADatabaseError);
    EXPECT_EQ(file_bytes(file()), before);
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"news.doza"});
}

TEST(DOZAFormat, ARecordsTextIsTheCanonicalTextOfItsTree) {
    std::vector<NormalizedNewsEvent> events = awkward_events();
    for (const NormalizedNewsEvent& event : sample_events()) {
        events.push_back(event);
    }
    for (const NormalizedNewsEvent& event : events) {
        std::string text = "prefix";
        append_doza_event_record(text, event);
        EXPECT_EQ(text, "prefix" + doza_canonical_json(doza_event_record(event))) << event->title;
    }
    // The tree's own refusal stands: no fractional number in a raw row.
    const NormalizedNewsEvent fractional =
        test::changed(events[0], [](NormalizedNewsEventFields& e) { e.source.provider_raw["x"] = 0.5; });
    std::string ignored;
    EXPECT_THROW(append_doza_event_record(ignored, fractional), DOZADatabaseError);
}

// A raw row may hold any JSON a provider kept: its text is the tree's canonical text, and
// what the tree refuses (a fraction anywhere, text that is not UTF-8, nesting beyond the
// writer's limit) is refused with the same error and message.
TEST(DOZAFormat, ARawRowOfAnyShapeIsWrittenAndRefusedAsItsTree) {
    const NormalizedNewsEvent base = sample_events()[0];
    Json deep = Json::array();
    for (int level = 0; level < 1200; ++level) {
        deep = Json::array({std::move(deep)});
    }
    Json deep_with_fraction = Json::object({{"deep", deep}, {"z", 0.25}});
    const std::vector<std::pair<std::string, Json>> rows = {
        {"empty", Json::object()},
        {"keys out of order", Json::parse(R"({"zeta":1,"alpha":"a","Mid":null,"mid":true,"":false})")},
        {"nested, unsorted inside",
         Json::parse(R"({"b":[{"y":2,"x":[1,-2,{"q":"w","p":[]}]},{}],"a":{"d":{"f":0,"e":-9223372036854775808}}})")},
        {"unsigned and signed limits", Json{{"u", std::uint64_t{18446744073709551615ULL}}, {"i", std::int64_t{-1}}}},
        {"escapes and non-ASCII", Json{{"t\"k", "tab\tquote\"back\\ ctl\x01 é € 😀"}, {"é", "ü"}, {"e", "plain"}}},
        {"keys differing past a shared prefix", Json{{"ab", 1}, {"a", 2}, {"abc", 3}, {"\xc3\xa9", 4}, {"z", 5}}},
        {"fraction deep inside", Json::parse(R"({"a":{"b":[1,2,{"c":[0.5]}]}})")},
        {"whole-valued float", Json{{"a", 1.0}}},
        {"not UTF-8", Json{{"a", std::string("\xff\xfe")}}},
        {"key not UTF-8", Json{{std::string("\xc3"), 1}}},
        {"not UTF-8 before a fraction", Json{{"a", std::string("\xff")}, {"b", 0.5}}},
        {"nested past the writer's limit", Json{{"deep", deep}}},
        {"nested past the limit, with a fraction", deep_with_fraction},
    };
    const auto outcome = [](auto&& write) -> std::string {
        try {
            return "text " + write();
        } catch (const DOZADatabaseError& error) {
            return std::string("DOZADatabaseError ") + error.what();
        } catch (const core::Error& error) {
            return std::string("Error ") + error.what();
        }
    };
    for (const auto& [name, raw] : rows) {
        const NormalizedNewsEvent event =
            test::changed(base, [&raw](NormalizedNewsEventFields& e) { e.source.provider_raw = raw; });
        const std::string tree = outcome([&] { return doza_canonical_json(doza_event_record(event)); });
        const std::string text = outcome([&] {
            std::string out;
            append_doza_event_record(out, event);
            return out;
        });
        EXPECT_EQ(text, tree) << name;
        EXPECT_NE(tree.find(name.find("fraction") != std::string::npos ? "DOZADatabaseError" : ""), std::string::npos)
            << name;
    }
}

TEST_F(DOZADatabaseTest, AwkwardTextsReadBackAsWritten) {
    const std::vector<NormalizedNewsEvent> events = awkward_events();
    DOZAWriter().write(events, scratch.path());
    // The writer's bytes are the canonical text of what they hold.
    const std::string bytes = file_bytes(file());
    EXPECT_EQ(bytes.substr(DOZA_MAGIC.size()), core::dump_json(payload_of(file()), core::JsonStyle::compact_sorted()));
    const DOZADatabase database = DOZAReader().read(file());
    ASSERT_EQ(database.events.size(), events.size());
    for (const NormalizedNewsEvent& event : events) {
        EXPECT_NE(std::find(database.events.begin(), database.events.end(), event), database.events.end())
            << event->title;
    }
    EXPECT_EQ(database.event_index, payload_of(file())["event_index"]);
    EXPECT_EQ(database.metadata, payload_of(file())["metadata"]);
    EXPECT_EQ(DOZAReader().read_metadata(file()), payload_of(file())["metadata"]);
    EXPECT_EQ(replay_read_refusal(file()), "");
    EXPECT_EQ(DOZAReader().read_runtime_events(file()).size(), events.size());
}

TEST_F(DOZADatabaseTest, BytesSealedAsTheyStandAreCheckedAsTheirCanonicalText) {
    // The checksum covers the canonical text of the content. A file whose footer was sealed
    // over other bytes of the same content (an escape spelled out, keys out of order) is
    // refused, however its records are laid out; one sealed over its canonical text reads.
    DOZAWriter().write(sample_events(), scratch.path());
    const std::string good = file_bytes(file());
    const auto seal_over_bytes = [](std::string bytes) {
        Json payload = core::parse_json(std::string_view(bytes).substr(DOZA_MAGIC.size()));
        const std::string old_sum = payload["footer"]["logical_sha256"].get<std::string>();
        // The sections' bytes as they stand, the footer left out.
        const std::string footer_key = "\"footer\":";
        const std::size_t footer = bytes.find(footer_key);
        const std::size_t header = bytes.find(",\"header\":", footer);
        std::string sections = bytes.substr(DOZA_MAGIC.size());
        sections.erase(footer - DOZA_MAGIC.size(), header + 1 - footer);
        const std::string new_sum = core::sha256_hex(sections);
        for (std::size_t at = bytes.find(old_sum); at != std::string::npos; at = bytes.find(old_sum, at + 1)) {
            bytes.replace(at, old_sum.size(), new_sum);
        }
        return bytes;
    };
    const auto respelled = [&](const std::string& from, const std::string& to) {
        std::string bytes = good;
        const std::size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
        return bytes;
    };
    // Sealed over the canonical text itself: reads.
    put_bytes(file(), seal_over_bytes(good));
    EXPECT_TRUE(DOZAReader().validate(file()).passed);
    EXPECT_EQ(replay_read_refusal(file()), "");
    // The first title is the one in the provider's raw fields, which a replay's read does
    // not keep; the index, which it does not keep either, is respelled in a release key and
    // in a currency key.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\"title\":\"US CPI\"", "\"title\":\"US \\u0043PI\""},
             {"\"title\":\"US CPI\"", "\"title\":\"US\\/CPI\""},
             {"\"affected_symbols\":[],\"category\":null", "\"category\":null,\"affected_symbols\":[]"},
             {"\"utc_offset_minutes\":-240", "\"utc_offset_minutes\":-2.4e2"},
             {"\"by_release_id\":{\"doza:release", "\"by_release_id\":{\"doza\\u003arelease"},
             {"\"by_currency\":{\"GBP\"", "\"by_currency\":{\"\\u0047BP\""},
         }) {
        put_bytes(file(), seal_over_bytes(respelled(from, to)));
        EXPECT_EQ(DOZAReader().validate(file()).errors, std::vector<std::string>{"DOZA logical checksum failed."})
            << to;
        EXPECT_EQ(replay_read_refusal(file()), "DOZA logical checksum failed.") << to;
    }
    // Content the writer never writes, sealed over its canonical text: the reader takes it
    // as the format allows (unknown keys are not looked at).
    put_bytes(file(), good);
    const std::vector<NormalizedNewsEvent> expected = DOZAReader().read(file()).events;
    Json payload = payload_of(file());
    payload["event_records"][0]["x_extra"] = {{"k", 1}};
    payload["event_records"][1]["values"]["forecast"]["x_note"] = "n";
    put_payload(file(), payload, true);
    EXPECT_EQ(DOZAReader().read(file()).events, expected);
}

TEST_F(DOZADatabaseTest, StoresRecordsInTheirFixedForm) {
    const NormalizedNewsEvent precise = test::changed(sample_events()[0], [](auto& e) {
        e.scheduled_utc = utc("2026-01-09T13:30:00.123456Z");
        e.values["forecast"] = NormalizedNewsValue::from_raw("1.25M");
    });
    DOZAWriter().write({&precise, 1}, scratch.path());
    const std::string bytes = file_bytes(file());
    for (const unsigned char c : bytes.substr(DOZA_MAGIC.size())) {
        ASSERT_LT(c, 0x80) << "the payload is ASCII";
    }
    const Json record = payload_of(file())["event_records"][0];
    EXPECT_EQ(record.size(), 33U);
    EXPECT_EQ(record["scheduled_utc"], "2026-01-09T13:30:00.123Z");
    EXPECT_EQ(record["values"]["forecast"]["numeric_value"], "1250000.00");
    EXPECT_EQ(record["values"]["forecast"]["scale"], 1000000);
    EXPECT_EQ(record["impact"], "high");
    EXPECT_EQ(payload_of(file())["header"]["magic"], "4f56544e0d0a1a0a");
    const DOZADatabase database = DOZAReader().read(file());
    EXPECT_EQ(database.events[0]->values.at("forecast").numeric_value, core::Decimal("1250000.00"));
    EXPECT_EQ(database.events[0]->scheduled_utc, utc("2026-01-09T13:30:00.123Z"));
}

TEST_F(DOZADatabaseTest, ReaderChecks) {
    DOZAWriter().write(sample_events(), scratch.path());
    const std::string good = file_bytes(file());
    const Json payload = payload_of(file());
    const auto with = [&](const std::function<void(Json&)>& change) {
        Json copy = payload;
        change(copy);
        return copy;
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string message;  // empty: the file reads
    };
    const Case cases[] = {
        {"re-indented", [&] { put_payload(file(), payload, false, 2); }, ""},
        {"escape spelled out",
         [&] {
             std::string bytes = good;
             const std::string plain = "\"generator_name\":\"Tavrello\"";
             ASSERT_NE(bytes.find(plain), std::string::npos);
             bytes.replace(bytes.find(plain), plain.size(), "\"generator_name\":\"Tav\\u0072ello\"");
             put_bytes(file(), bytes);
         },
         ""},
        {"changed byte", [&] { std::string bytes = good; bytes[bytes.find("Tavrello")] = 'X'; put_bytes(file(), bytes); },
         "DOZA logical checksum failed."},
        {"changed value", [&] { put_payload(file(), with([](Json& p) { p["metadata"]["generator_version"] = "x"; }), false); },
         "DOZA logical checksum failed."},
        {"wrong header crc", [&] { put_payload(file(), with([](Json& p) { p["header"]["header_crc32c"] = 1; }), true); }, ""},
        {"schema major 2", [&] { put_payload(file(), with([](Json& p) { p["header"]["schema_major"] = 2; }), false); },
         "Unsupported DOZA schema major version."},
        {"schema minor 9", [&] { put_payload(file(), with([](Json& p) { p["header"]["schema_minor"] = 9; }), true); }, ""},
        {"version block 2", [&] { put_payload(file(), with([](Json& p) { p["version"]["schema_version"] = "2.0"; }), true); },
         "Unsupported DOZA version block."},
        {"required feature",
         [&] { put_payload(file(), with([](Json& p) { p["version"]["required_features"] = {"x"}; }), true); },
         "DOZA database requires unsupported features."},
        {"no magic", [&] { put_bytes(file(), good.substr(1)); }, "Invalid DOZA header magic."},
        {"not an object", [&] { put_bytes(file(), std::string(DOZA_MAGIC) + "[]"); }, "DOZA payload must be an object."},
        {"no metadata", [&] { put_payload(file(), with([](Json& p) { p.erase("metadata"); }), true); },
         "DOZA block is missing or invalid: metadata"},
        {"other family", [&] { put_payload(file(), with([](Json& p) { p["header"]["format_family"] = "X"; }), true); },
         "Invalid DOZA format family."},
        {"footer magic", [&] { put_payload(file(), with([](Json& p) { p["footer"]["footer_magic"] = "END"; }), true); },
         "Invalid DOZA footer magic."},
        {"missing section", [&] { put_payload(file(), with([](Json& p) { p.erase("string_table"); }), true); },
         "DOZA section is missing: string_table"},
        {"footer count", [&] { put_payload(file(), with([](Json& p) { p["footer"]["event_count"] = 2; }), true); },
         "DOZA footer event count does not match event records."},
        {"metadata count", [&] { put_payload(file(), with([](Json& p) { p["metadata"]["event_count"] = "3"; }), true); },
         "DOZA metadata event count does not match event records."},
        {"release index",
         [&] {
             put_payload(file(), with([](Json& p) {
                 Json& index = p["event_index"]["by_release_id"];
                 index.erase(index.begin());
                 index["doza:release:v1:stray"] = 0;
             }), true);
         },
         "DOZA release index does not match event records."},
        {"no country", [&] { put_payload(file(), with([](Json& p) { p["event_records"][0].erase("country"); }), true); },
         ""},
        {"impact text", [&] { put_payload(file(), with([](Json& p) { p["event_records"][0]["impact"] = "HIGH"; }), true); },
         "DOZA event record is invalid: impact."},
        {"no values",
         [&] { put_payload(file(), with([](Json& p) { p["event_records"][0].erase("values"); }), true); },
         "DOZA event record is missing values or source."},
        {"invented time",
         [&] {
             put_payload(file(), with([](Json& p) { p["event_records"][0]["scheduled_utc"] = "2026-03-11T12:30:00Z"; }),
                         true);
         },
         "DOZA event records failed validation: fake-timestamp"},
    };
    for (const Case& c : cases) {
        c.make();
        const DOZAValidationResult result = DOZAReader().validate(file());
        if (c.message.empty()) {
            EXPECT_TRUE(result.passed) << c.what << ": " << (result.errors.empty() ? "" : result.errors[0]);
        } else {
            EXPECT_EQ(result.errors, std::vector<std::string>{c.message}) << c.what;
        }
        EXPECT_EQ(replay_read_refusal(file()), c.message) << c.what << ", read for a replay";
    }

    put_payload(file(), with([](Json& p) { p["header"]["schema_major"] = 2; }), false);
    EXPECT_THROW((void)DOZAReader().read(file()), UnsupportedDOZASchemaError);
    EXPECT_THROW((void)DOZAReader().read_metadata(file()), UnsupportedDOZASchemaError);

    // Texts holding the format's own brackets, separators and escapes read back as written.
    std::vector<NormalizedNewsEvent> awkward;
    for (const char* title : {"Report {\"q\":[1,2]}", "Say \\\"hi\\\", ok", "Z\u00fcrich, }] \t end"}) {
        Json raw = test::cpi_raw();
        raw["title"] = title;
        awkward.push_back(test::normalized(raw));
    }
    DOZAWriter().write(awkward, scratch.path());
    const DOZADatabase back = DOZAReader().read(file());
    ASSERT_EQ(back.events.size(), 3U);
    std::vector<std::string> titles;
    for (const NormalizedNewsEvent& event : back.events) {
        titles.push_back(event->title);
    }
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Report {\"q\":[1,2]}", "Say \\\"hi\\\", ok", "Z\u00fcrich, }] \t end"}));

    // Cut short, or nested far beyond what any database holds: the parser's own refusal.
    for (const std::string& bytes : {good.substr(0, good.size() / 2), std::string(DOZA_MAGIC) + std::string(100000, '[')}) {
        put_bytes(file(), bytes);
        const std::string message = test_support::message_of<DOZADatabaseError>([&] { (void)DOZAReader().read(file()); });
        EXPECT_TRUE(message.starts_with("Invalid DOZA JSON payload: ")) << message;
    }
}

TEST_F(DOZADatabaseTest, UnreadableFilesReportFailedStatus) {
    // A folder in the file's place.
    fs::create_directory(file());
    const DatabaseInfo folder = DOZAWriter().prepare_database_info(scratch.path());
    EXPECT_TRUE(folder.installed);
    EXPECT_EQ(folder.validation_status, "failed");
    EXPECT_EQ(DOZAReader().validate(file()).errors,
              std::vector<std::string>{"Unable to read DOZA database: Is a directory"});
    EXPECT_THROW(DOZAWriter().update({}, scratch.path()), DOZADatabaseError);
    fs::remove(file());

    DOZAWriter().write(sample_events(), scratch.path());
    put_bytes(file(), file_bytes(file()).substr(0, 100));
    const DatabaseInfo damaged = DOZAWriter().prepare_database_info(file());
    EXPECT_EQ(damaged.validation_status, "failed");
    EXPECT_EQ(damaged.database_size_bytes, 100U);
    EXPECT_EQ(damaged.validation_status_text(), "Failed");

    if (::geteuid() != 0) {
        ::chmod(file().c_str(), 0);
        EXPECT_EQ(DOZAWriter().prepare_database_info(file()).validation_status, "failed");
        EXPECT_EQ(DOZAReader().validate(file()).errors,
                  std::vector<std::string>{"Unable to read DOZA database: Permission denied"});
        ::chmod(file().c_str(), 0600);
    }

    const DatabaseInfo absent = DOZAWriter().prepare_database_info(scratch.path() / "elsewhere");
    EXPECT_FALSE(absent.installed);
    EXPECT_EQ(absent.database_path, scratch.path() / "elsewhere" / "news.doza");
    EXPECT_EQ(absent.validation_status, "unknown");
}

TEST(DOZAWriter, PathsAndPreviews) {
    EXPECT_EQ(DOZAWriter::database_file_for("D:/data/My.DOZA"), fs::path("D:/data/My.DOZA"));
    EXPECT_EQ(DOZAWriter::database_file_for("D:/data/news"), fs::path("D:/data/news/news.doza"));

    const std::vector<NewsEvent> runtime = {
        NewsEvent(utc("2025-02-07T13:30:00Z"), "USD", NewsImpact::HIGH, "NFP"),
        NewsEvent(utc("2025-01-15T23:30:00Z"), "USD", NewsImpact::HIGH, "CPI"),
    };
    const DatabaseInfo preview = DOZAWriter().preview_database_info(runtime, "news");
    EXPECT_FALSE(preview.installed);
    EXPECT_EQ(preview.coverage_text(), "2025-01-15 to 2025-02-07");
    EXPECT_EQ(preview.last_updated, utc("2025-02-07T13:30:00Z"));
    EXPECT_EQ(preview.validation_status, "preview");
    EXPECT_EQ(preview.database_path, fs::path("news/news.doza"));
    EXPECT_FALSE(preview.database_size_bytes);

    const std::vector<NormalizedNewsEvent> normalized = sample_events();
    const DatabaseInfo from_normalized = DOZAWriter().preview_database_info(normalized, "news");
    EXPECT_EQ(from_normalized.coverage_text(), "2026-03-10 to 2026-03-11");
    EXPECT_EQ(from_normalized.event_count, 3);
    const DatabaseInfo none = DOZAWriter().preview_database_info(std::span<const NewsEvent>{}, "news");
    EXPECT_EQ(none.event_count, 0);
    EXPECT_FALSE(none.coverage_start);
    EXPECT_FALSE(none.last_updated);
}

}  // namespace
}  // namespace tav::news
