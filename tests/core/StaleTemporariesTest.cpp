// tests/core/StaleTemporariesTest.cpp
#include "core/StaleTemporaries.hpp"

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/Uuid.hpp"
#include "support/PublicationKills.hpp"

namespace tav::core {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::system_clock;

class StaleTemporariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tav_stale_" + random_uuid4());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void touch(const std::string& name) const { std::ofstream(folder_ / name) << "x"; }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    static system_clock::time_point later() { return system_clock::now() + hours(1); }

    fs::path folder_;
};

TEST_F(StaleTemporariesTest, EverySchemeReadsBackOnlyTheNamesItDraws) {
    const fs::path destination = folder_ / "EURUSD.simulation.json";
    const struct {
        const char* label;
        TempNameScheme scheme;
        bool names_its_process;
        std::vector<std::string> foreign;
    } rows[] = {
        {"suffix", temp_names::suffix(".part"), false, {".part", "EURUSD.vaza", "EURUSD.vaza.part.x"}},
        {"hidden unique",
         temp_names::hidden_unique(),
         false,
         {"EURUSD.json." + random_uuid4() + ".tmp", "." + random_uuid4() + ".tmp", ".a.json.1234.tmp",
          ".a.json." + random_uuid4() + ".tmp.part", ".a.json.0123456789abcdef0123456789abcdef.tmp",
          ".a.json." + std::string(36, 'z') + ".tmp",
          // Identifiers of another version or variant than the ones drawn here.
          ".a.json.12345678-1234-1234-1234-123456789abc.tmp", ".a.json.12345678-1234-4234-7234-123456789abc.tmp"}},
        {"per thread", temp_names::hidden_per_thread(".backup"), true,
         {".a.json.12.backup", ".a.json.x.12.backup", "a.json.12.34.backup", ".a.json.12.34.tmp", "..12.34.backup"}},
        {"per process", temp_names::hidden_per_process(), true,
         {".a.json.tmp", ".a.json.12a.tmp", "a.json.12.tmp", ".a.json." + random_uuid4() + ".tmp"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const fs::path drawn = row.scheme(destination);
        EXPECT_EQ(drawn.parent_path(), folder_);
        const auto origin = row.scheme.origin_of(drawn.filename().string());
        ASSERT_TRUE(origin.has_value()) << drawn;
        EXPECT_EQ(origin->destination, "EURUSD.simulation.json");
        EXPECT_EQ(origin->writer_pid, row.names_its_process ? std::optional<long>(::getpid()) : std::nullopt);
        for (const std::string& name : row.foreign) {
            EXPECT_FALSE(row.scheme.origin_of(name).has_value()) << name;
        }
    }
    // A scheme that only names recognises nothing.
    const TempNameScheme plain = [](const fs::path& d) { return d.parent_path() / ".fixed.tmp"; };
    EXPECT_FALSE(plain.origin_of(".fixed.tmp").has_value());
}

TEST_F(StaleTemporariesTest, ANextStartRemovesWhatKilledPublicationsLeftAndNothingElse) {
    publish_text_atomically(folder_ / "kept.json", "whole");
    const auto part = AtomicFileOptions{}.with_temp_name(temp_names::suffix(".part"));
    const struct {
        tav::test::KillPoint point;
        std::function<void()> publication;
    } kills[] = {
        {{PublicationStep::TEMP_WRITTEN, "a.json"}, [&] { publish_text_atomically(folder_ / "a.json", "new"); }},
        {{PublicationStep::BEFORE_RENAME, "b.vaza"}, [&] { publish_text_atomically(folder_ / "b.vaza", "new", part); }},
        {{PublicationStep::SYNCED, "c.csv"},
         [&] {
             publish_text_atomically(folder_ / "c.csv", "new",
                                     AtomicFileOptions{}.with_temp_name(temp_names::hidden_per_thread()));
         }},
    };
    for (const auto& kill : kills) {
        ASSERT_EQ(tav::test::run_killed_at(kill.point, kill.publication), tav::test::KillOutcome::KILLED) << kill.point;
    }
    ASSERT_EQ(entries().size(), 4U);
    // Names of the schemes that are not the owners' own, or not files.
    const std::set<std::string> foreign = {"notes.tmp", "user.part", ".a.json.draft.tmp", "a.json.bak"};
    for (const std::string& name : foreign) {
        touch(name);
    }
    const std::string linked = ".kept.json." + random_uuid4() + ".tmp";
    fs::create_symlink(folder_ / "kept.json", folder_ / linked);
    const std::string folder_named = ".d.json." + random_uuid4() + ".tmp";
    fs::create_directory(folder_ / folder_named);

    ASSERT_TRUE(tav::test::run_as_next_start([&] {
        (void)remove_stale_temporaries(folder_, temp_names::hidden_unique());
        (void)remove_stale_temporaries(folder_, temp_names::suffix(".part"),
                                       [](std::string_view name) { return name.ends_with(".vaza"); });
        (void)remove_stale_temporaries_of(folder_ / "c.csv", temp_names::hidden_per_thread());
    }));
    std::set<std::string> expected = foreign;
    expected.insert({"kept.json", linked, folder_named});
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(fs::read_symlink(folder_ / linked), folder_ / "kept.json");
}

TEST_F(StaleTemporariesTest, LiveTemporariesAreNeverTaken) {
    // Changed after this process started: a write of another live process.
    const std::string fresh = ".fresh.json." + random_uuid4() + ".tmp";
    touch(fresh);
    EXPECT_EQ(remove_stale_temporaries(folder_, temp_names::hidden_unique()), 0U);

    // Held by a publication in progress, however old it looks.
    AtomicFile in_progress(folder_ / "state.json");
    in_progress.writer().write(std::string_view("new"));
    EXPECT_EQ(remove_stale_temporaries(folder_, temp_names::hidden_unique(), {}, later()), 1U);  // only `fresh`
    EXPECT_TRUE(fs::exists(in_progress.temp_path()));
    in_progress.commit();
    EXPECT_EQ(entries(), std::set<std::string>{"state.json"});

    // A name that carries the id of a live process is that process's.
    const auto per_process = temp_names::hidden_per_process();
    const std::string live = ".a.json." + std::to_string(::getppid()) + ".tmp";
    touch(live);
    const pid_t gone = ::fork();
    if (gone == 0) {
        std::_Exit(0);
    }
    ASSERT_GT(gone, 0);
    int status = 0;
    ::waitpid(gone, &status, 0);
    const std::string dead = ".a.json." + std::to_string(gone) + ".tmp";
    touch(dead);
    EXPECT_EQ(remove_stale_temporaries(folder_, per_process, {}, later()), 1U);
    EXPECT_EQ(entries(), (std::set<std::string>{"state.json", live}));
}

// A scheme of the downloads' shape: files "part_<n>", beginning "PART" in
// folders of releases before the mark.
const WorkingFolderScheme& part_scheme() {
    static const WorkingFolderScheme scheme{
        "staging_", [](std::string_view name) { return name.starts_with("part_"); }, "PART"};
    return scheme;
}

// Only a folder that is surely the owner's goes: of its exact name, unheld,
// and holding the mark with only the owner's files, or (made before the mark)
// only files that begin as the owner's do. A folder of the user's, or one the
// user put a file into, stays whole.
TEST_F(StaleTemporariesTest, AWorkingFolderGoesOnlyWhenItHoldsNothingButTheOwnersFiles) {
    const auto folder_with = [&](const std::string& name, std::initializer_list<std::pair<const char*, const char*>> files) {
        fs::create_directory(folder_ / name);
        for (const auto& [file, text] : files) {
            std::ofstream(folder_ / name / file) << text;
        }
    };
    const std::string mark(WORKING_FOLDER_MARK_NAME);
    const std::string mark_text(WORKING_FOLDER_MARK_TEXT);
    const struct {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> files;
        bool goes;
    } rows[] = {
        {"staging_Ab12Cd", {{mark.c_str(), mark_text.c_str()}, {"part_0", "PART data"}, {"part_1", ""}}, true},
        {"staging_onlymk", {{mark.c_str(), mark_text.c_str()}}, true},
        {"staging_legacy", {{"part_0", "PART data"}, {"part_1", "PA"}}, true},
        // Beside the owner's files, one of the user's.
        {"staging_report", {{mark.c_str(), mark_text.c_str()}, {"part_0", "PART"}, {"report.csv", "a,b"}}, false},
        {"staging_forged", {{mark.c_str(), "mine"}, {"part_0", "PART"}}, false},
        {"staging_userpt", {{"part_0", "my own part list"}}, false},
        {"staging_emptyf", {}, false},
        // Not the owner's name shape: the prefix alone, or a longer name.
        {"staging_my_exports", {{mark.c_str(), mark_text.c_str()}, {"part_0", "PART"}}, false},
        {"staging_Ab12C", {{mark.c_str(), mark_text.c_str()}}, false},
        {"staging_Ab-2Cd", {{mark.c_str(), mark_text.c_str()}}, false},
    };
    for (const auto& row : rows) {
        folder_with(row.name, row.files);
    }
    folder_with("staging_nested", {{mark.c_str(), mark_text.c_str()}});
    fs::create_directory(folder_ / "staging_nested" / "inner");
    folder_with("staging_linked", {{mark.c_str(), mark_text.c_str()}});
    fs::create_symlink(folder_ / "staging_report" / "report.csv", folder_ / "staging_linked" / "part_0");
    folder_with("staging_heldit", {{mark.c_str(), mark_text.c_str()}});
    const TemporaryHold hold(folder_ / "staging_heldit");
    touch("staging_File00");
    fs::create_directory_symlink(folder_ / "staging_Ab12Cd", folder_ / "staging_Link00");

    EXPECT_EQ(remove_stale_working_folders(folder_, part_scheme()), 0U);  // all made after this process started
    std::set<std::string> kept = entries();
    for (const auto& row : rows) {
        if (row.goes) kept.erase(row.name);
    }
    EXPECT_EQ(remove_stale_working_folders(folder_, part_scheme(), later()), 3U);
    EXPECT_EQ(entries(), kept);
    EXPECT_EQ(kept.count("staging_Link00"), 1U);
    for (const auto& row : rows) {
        if (row.goes) continue;
        SCOPED_TRACE(row.name);
        for (const auto& [file, text] : row.files) {
            std::ifstream in(folder_ / row.name / file);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), text);
        }
    }
    EXPECT_TRUE(fs::is_symlink(folder_ / "staging_linked" / "part_0"));
}

// What another program does in the moment a working folder is made, before it
// is held and marked: its start-up sweep passes the new folder by (it holds
// no mark yet); a sweep of an earlier release removes it, or is still
// removing it. A folder taken is replaced by another one; the folder handed
// out is held, and no later sweep takes it.
TEST_F(StaleTemporariesTest, AWorkingFolderIsNeverHandedOutToBeTakenByAnotherProgram) {
    static fs::path taken;
    static int sweeping = -1;  // the other program's lock on the folder it removes
    const struct {
        const char* label;
        WorkingFolderHook other_program;
        bool kept;
    } rows[] = {
        {"swept",
         [](const fs::path& folder) {
             if (!taken.empty()) return;
             taken = folder;
             EXPECT_TRUE(tav::test::run_as_next_start(
                 [parent = folder.parent_path()] { (void)remove_stale_working_folders(parent, part_scheme()); }));
             EXPECT_TRUE(fs::is_directory(folder));
         },
         true},
        {"removed",
         [](const fs::path& folder) {
             if (!taken.empty()) return;
             taken = folder;
             fs::remove(folder);
         },
         false},
        {"being removed",
         [](const fs::path& folder) {
             if (!taken.empty()) return;
             taken = folder;
             sweeping = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             EXPECT_EQ(::flock(sweeping, LOCK_EX | LOCK_NB), 0);
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        taken.clear();
        set_working_folder_hook(row.other_program);
        HeldWorkingFolder made = create_held_working_folder(folder_, part_scheme());
        set_working_folder_hook(nullptr);
        if (sweeping >= 0) {
            fs::remove_all(taken);
            ::close(std::exchange(sweeping, -1));
        }
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(made.path == taken, row.kept);
        EXPECT_TRUE(made.hold.holds(made.path));
        EXPECT_TRUE(fs::is_regular_file(made.path / WORKING_FOLDER_MARK_NAME));
        ASSERT_TRUE(tav::test::run_as_next_start([&] { (void)remove_stale_working_folders(folder_, part_scheme()); }));
        EXPECT_TRUE(fs::is_directory(made.path));
    }
}

TEST(ProcessStartTimeTest, IsThisProcessesStartAndAForkedChildsOwn) {
    const auto started = process_start_time();
    EXPECT_LE(started, system_clock::now());
    EXPECT_GT(started, system_clock::now() - hours(24 * 365));
    // Read again, only the moments of the two clock readings differ.
    EXPECT_LT(std::chrono::abs(process_start_time() - started), std::chrono::milliseconds(5));
    const auto before_child = system_clock::now();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto own = process_start_time().time_since_epoch().count();
        const ssize_t written = ::write(fds[1], &own, sizeof own);
        std::_Exit(written == sizeof own ? 0 : 1);
    }
    ::close(fds[1]);
    system_clock::duration::rep child_start = 0;
    ASSERT_EQ(::read(fds[0], &child_start, sizeof child_start), static_cast<ssize_t>(sizeof child_start));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_GT(system_clock::time_point(system_clock::duration(child_start)), before_child);
}

}  // namespace
}  // namespace tav::core
