// tests/core/AtomicFileTest.cpp
#include "core/AtomicFile.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/Uuid.hpp"

namespace tav::core {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tav_atomic_" + random_uuid4());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder_;
};

TEST_F(AtomicFileTest, TempNameSchemes) {
    const fs::path destination = folder_ / "EURUSD.vaza";
    EXPECT_EQ(temp_names::suffix(".part")(destination), folder_ / "EURUSD.vaza.part");

    const std::string hidden = temp_names::hidden_unique()(destination).filename().string();
    EXPECT_TRUE(std::regex_match(hidden, std::regex(R"(\.EURUSD\.vaza\.[0-9a-f-]{36}\.tmp)"))) << hidden;
    EXPECT_NE(temp_names::hidden_unique()(destination), temp_names::hidden_unique()(destination));
}

TEST_F(AtomicFileTest, PublishesAndReplacesWithEverySchemeAndSyncSetting) {
    const fs::path destination = folder_ / "EURUSD.vaza";
    const std::vector<TempNameScheme> schemes = {
        temp_names::suffix(".part"), temp_names::hidden_unique(),
        [](const fs::path& d) { return d.parent_path() / (d.stem().string() + ".merge_tmp.vaza"); }};
    int round = 0;
    for (const auto& scheme : schemes) {
        for (const bool sync : {false, true}) {
            const std::string contents = "round " + std::to_string(++round);
            publish_text_atomically(destination, contents, AtomicFileOptions{}.with_temp_name(scheme).with_sync(sync));
            EXPECT_EQ(read(destination), contents);
            EXPECT_EQ(entries(), std::set<std::string>{"EURUSD.vaza"});
        }
    }
}

TEST_F(AtomicFileTest, LargeStreamedWritesAndHeaderPatchArriveIntact) {
    const fs::path destination = folder_ / "big.bin";
    std::string expected;
    publish_atomically(destination, [&](FileWriter& out) {
        out.write(std::string_view("HDR0"));
        expected = "HDR0";
        const std::string block(100'000, 'x');
        for (int i = 0; i < 8; ++i) {  // mixes buffered and direct writes
            out.write(std::string_view(block).substr(0, 10 + i * 40'000));
            expected += block.substr(0, 10 + i * 40'000);
        }
        out.write_at(3, "1", 1);
        expected[3] = '1';
        EXPECT_EQ(out.position(), expected.size());
    });
    EXPECT_EQ(read(destination), expected);
}

TEST_F(AtomicFileTest, EveryFailureRemovesTheTempFileAndKeepsTheOldDestination) {
    const fs::path destination = folder_ / "state.json";
    publish_text_atomically(destination, "old");

    struct Case {
        const char* name;
        std::function<void()> publish;
    };
    const std::vector<Case> cases = {
        {"writer throws",
         [&] {
             publish_atomically(destination, [](FileWriter& out) {
                 out.write(std::string_view("partial"));
                 throw std::runtime_error("writer failed");
             });
         }},
        {"validator refuses",
         [&] {
             publish_text_atomically(destination, "new", AtomicFileOptions{}.with_validator([](const fs::path& temp) {
                                         EXPECT_EQ(read(temp), "new");
                                         throw ValueError("invalid file");
                                     }));
         }},
        {"rename fails",
         [&] {
             // A non-empty folder in the way of the rename.
             fs::create_directories(folder_ / "blocked" / "inner");
             try {
                 publish_text_atomically(folder_ / "blocked", "new", AtomicFileOptions{}.with_temp_name(temp_names::suffix(".part")));
             } catch (...) {
                 fs::remove_all(folder_ / "blocked");
                 throw;
             }
         }},
        {"abandoned without commit",
         [&] {
             AtomicFile file(destination, AtomicFileOptions{}.with_temp_name(temp_names::suffix(".part")));
             file.writer().write(std::string_view("never published"));
             EXPECT_TRUE(fs::exists(file.temp_path()));
             throw std::runtime_error("left scope");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(c.publish());
        EXPECT_EQ(entries(), std::set<std::string>{"state.json"});
        EXPECT_EQ(read(destination), "old");
    }
}

// What the hook sees is what the kill-point tests of every publication rely on.
std::vector<std::pair<PublicationStep, std::string>> seen_steps;
void record_step(PublicationStep step, const fs::path& destination) {
    seen_steps.emplace_back(step, destination.filename().string());
}

TEST_F(AtomicFileTest, TheStepHookSeesEachStepOfEachPublicationInOrder) {
    using Steps = std::vector<std::pair<PublicationStep, std::string>>;
    set_publication_step_hook(&record_step);
    const fs::path destination = folder_ / "a.json";
    const auto steps_of = [](const std::function<void()>& publish) {
        seen_steps.clear();
        try {
            publish();
        } catch (const ValueError&) {
        }
        return seen_steps;
    };
    // Publications sync unless told not to.
    EXPECT_EQ(steps_of([&] { publish_text_atomically(destination, "1"); }),
              (Steps{{PublicationStep::TEMP_WRITTEN, "a.json"},
                     {PublicationStep::SYNCED, "a.json"},
                     {PublicationStep::BEFORE_RENAME, "a.json"},
                     {PublicationStep::RENAMED, "a.json"}}));
    EXPECT_EQ(steps_of([&] { publish_text_atomically(destination, "1", AtomicFileOptions{}.with_sync(false)); }),
              (Steps{{PublicationStep::TEMP_WRITTEN, "a.json"},
                     {PublicationStep::BEFORE_RENAME, "a.json"},
                     {PublicationStep::RENAMED, "a.json"}}));
    // A publication inside the validator (a backup) runs its steps between the outer ones.
    EXPECT_EQ(steps_of([&] {
                  publish_text_atomically(destination, "2", AtomicFileOptions{}.with_sync(true).with_validator(
                                                                [&](const fs::path&) {
                                                                    publish_text_atomically(folder_ / "a.bak", "1");
                                                                }));
              }),
              (Steps{{PublicationStep::TEMP_WRITTEN, "a.json"},
                     {PublicationStep::SYNCED, "a.json"},
                     {PublicationStep::TEMP_WRITTEN, "a.bak"},
                     {PublicationStep::SYNCED, "a.bak"},
                     {PublicationStep::BEFORE_RENAME, "a.bak"},
                     {PublicationStep::RENAMED, "a.bak"},
                     {PublicationStep::BEFORE_RENAME, "a.json"},
                     {PublicationStep::RENAMED, "a.json"}}));
    // A refused publication never reaches the rename.
    EXPECT_EQ(steps_of([&] {
                  publish_text_atomically(destination, "3", AtomicFileOptions{}.with_validator([](const fs::path&) {
                                              throw ValueError("refused");
                                          }));
              }),
              (Steps{{PublicationStep::TEMP_WRITTEN, "a.json"}, {PublicationStep::SYNCED, "a.json"}}));
    set_publication_step_hook(nullptr);
    EXPECT_EQ(steps_of([&] { publish_text_atomically(destination, "4"); }), Steps{});
    EXPECT_EQ(read(destination), "4");
}

TEST_F(AtomicFileTest, CallerErrorsPassThroughAndOsErrorsNameThePath) {
    const fs::path destination = folder_ / "x.json";
    EXPECT_THROW(publish_text_atomically(destination, "",
                                         AtomicFileOptions{}.with_validator([](const fs::path&) { throw KeyError("mine"); })),
                 KeyError);

    const fs::path missing = folder_ / "no_such_folder" / "x.json";
    try {
        publish_text_atomically(missing, "data", AtomicFileOptions{}.with_temp_name(temp_names::suffix(".part")));
        FAIL() << "expected FileNotFoundError";
    } catch (const FileNotFoundError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not create temporary file '" + missing.string() + ".part': No such file or directory");
    }

    fs::create_directories(folder_ / "dir" / "inner");
    try {
        publish_text_atomically(folder_ / "dir", "data");
        FAIL() << "expected OsError";
    } catch (const OsError& error) {
        EXPECT_NE(std::string(error.what()).find("Could not replace '" + (folder_ / "dir").string() + "'"),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(AtomicFileTest, RefusesTempNamesOutsideTheFolder) {
    const fs::path destination = folder_ / "a.txt";
    EXPECT_THROW(publish_text_atomically(destination, "", AtomicFileOptions{}.with_temp_name([](const fs::path& d) { return d; })),
                 ValueError);
    EXPECT_THROW(publish_text_atomically(destination, "",
                                         AtomicFileOptions{}.with_temp_name([](const fs::path&) { return fs::path("/tmp/x.tmp"); })),
                 ValueError);
    EXPECT_TRUE(entries().empty());
}

TEST_F(AtomicFileTest, ExclusiveCreationSkipsTakenNamesFollowsNoLinkAndSetsTheMode) {
    const fs::path destination = folder_ / "state.json";
    const fs::path outside = folder_ / "outside.txt";
    std::ofstream(outside) << "keep";
    // The first drawn name is a planted link, the second an existing file: both stay untouched.
    fs::create_symlink(outside, folder_ / ".state.json.1.tmp");
    std::ofstream(folder_ / ".state.json.2.tmp") << "other";
    int draws = 0;
    const auto scheme = [&draws](const fs::path& d) {
        return d.parent_path() / ("." + d.filename().string() + "." + std::to_string(++draws) + ".tmp");
    };
    publish_text_atomically(destination, "new",
                            AtomicFileOptions{}.with_temp_name(scheme).with_exclusive(true).with_file_mode(0600));
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(read(destination), "new");
    EXPECT_EQ(read(outside), "keep");
    EXPECT_EQ(read(folder_ / ".state.json.2.tmp"), "other");
    EXPECT_EQ(fs::status(destination).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A name that stays taken ends the draws with an error and touches nothing.
    EXPECT_THROW(publish_text_atomically(destination, "x",
                                         AtomicFileOptions{}
                                             .with_temp_name([](const fs::path& d) {
                                                 return d.parent_path() / ".state.json.2.tmp";
                                             })
                                             .with_exclusive(true)),
                 OsError);
    EXPECT_EQ(read(destination), "new");
    EXPECT_EQ(read(folder_ / ".state.json.2.tmp"), "other");
}

// A publication that must not replace anything takes a free name whole and
// refuses a taken one (a file or a link), leaving it and no temporary behind.
TEST_F(AtomicFileTest, NeverReplacingPublicationsRefuseATakenName) {
    const AtomicFileOptions options = AtomicFileOptions{}.with_never_replace(true);
    publish_text_atomically(folder_ / "a.csv", "first", options);
    EXPECT_EQ(read(folder_ / "a.csv"), "first");
    fs::create_symlink(folder_ / "missing", folder_ / "link.csv");
    for (const char* taken : {"a.csv", "link.csv"}) {
        SCOPED_TRACE(taken);
        EXPECT_THROW(publish_text_atomically(folder_ / taken, "second", options), PublicationTargetExistsError);
    }
    EXPECT_EQ(read(folder_ / "a.csv"), "first");
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
    EXPECT_EQ(entries(), (std::set<std::string>{"a.csv", "link.csv"}));
}

TEST(UuidTest, VersionFourFormatAndUniqueness) {
    const std::regex form(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = random_uuid4();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200u);
}

// A forked child (the publication kill tests fork) must not repeat the
// identifiers its parent goes on to make.
TEST(UuidTest, AForkedChildMakesIdentifiersOfItsOwn) {
    (void)random_uuid4();  // the parent's pool holds unused bytes from here on
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string made = random_uuid4();
        const ssize_t written = ::write(fds[1], made.data(), made.size());
        ::_exit(written == static_cast<ssize_t>(made.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    char buffer[36] = {};
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, 36);
    EXPECT_NE(std::string(buffer, 36), random_uuid4());
}

}  // namespace
}  // namespace tav::core
