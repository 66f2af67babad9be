// The challenge stack in the composition root: built once over the
// workspace's files, a damaged file set aside, and the session the views
// present while no simulation runs.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/ShellChallenge.hpp"
#include "app/ShellState.hpp"
#include "challenge/ChallengeErrors.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace tav::challenge;

class ShellChallengeTest : public ::testing::Test {
protected:
    ShellOptions options() {
        ShellOptions result;
        result.layout = storage::ApplicationLayout::from_project_root(fs::path(dir.path().toStdString()));
        result.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        result.warning_presenter = [this](const QString&, const QString& text) { warnings.push_back(text.toStdString()); };
        result.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        return result;
    }
    QTemporaryDir dir;
    std::vector<std::string> warnings;
};

TEST_F(ShellChallengeTest, BuiltOverTheWorkspaceFilesAndPresentingTheSelection) {
    fs::path sessions_file;
    std::string definition_id;
    {
        ShellState shell(options());
        ASSERT_TRUE(shell.challenge);
        ShellChallenge& stack = *shell.challenge;
        EXPECT_EQ(stack.challenge_manager().path(),
                  shell.user_data_manager->get_config_directory() / "prop_firm_challenges.json");
        sessions_file = stack.challenge_session_manager().path();
        EXPECT_EQ(sessions_file, shell.user_data_manager->get_workspace_directory() / "challenge_sessions.json");
        EXPECT_FALSE(shell.current_challenge_presentation_session());  // nothing selected

        ChallengeDefinition d;
        d.challenge_name = "Evaluation";
        d.starting_balance = 25000;
        definition_id = stack.challenge_manager().create_challenge(d).challenge_id;
        // The unsaved preview keeps its identity while the definition stays as it is.
        const std::optional<core::Json> preview = shell.current_challenge_presentation_session();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->at("status"), "CREATED");
        EXPECT_EQ(preview->at("current_equity"), 25000);
        EXPECT_EQ(shell.current_challenge_presentation_session()->at("session_id"), preview->at("session_id"));
        EXPECT_FALSE(fs::exists(sessions_file));

        // Views follow the feed: the bridge presents the preview when nothing is attached.
        std::vector<core::Json> shown;
        auto unsubscribe = stack.challenge_dashboard_feed().subscribe(
            [&](const ChallengeDashboardUpdate& u) { shown.push_back(u.to_json()); });
        stack.challenge_presentation_bridge().publish_current();
        stack.challenge_dashboard_feed().core().flush_pending();
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(shown[0].at("session").at("session_id"), preview->at("session_id"));

        // An ACTIVE attempt is what every view presents.
        const ChallengeSession active = start_fresh_challenge_session(
            *stack.challenge_manager().selected_challenge(), stack.challenge_session_manager(),
            stack.challenge_state_manager(), stack.challenge_engine(), "2024-03-04T09:00:00+00:00");
        EXPECT_EQ(shell.current_challenge_presentation_session()->at("session_id"), active.session_id);
        EXPECT_EQ(shown.back().at("session").at("status"), "ACTIVE");
        // The engine's policy guards the definitions while it runs.
        EXPECT_THROW(stack.challenge_manager().delete_challenge(definition_id), ChallengeConfigurationPermissionError);
        stack.challenge_engine().shutdown();
    }
    std::ofstream(sessions_file) << "{ damaged";
    ShellState reopened(options());
    EXPECT_EQ(reopened.damaged_state_files.names(), std::vector<std::string>{"challenge_sessions.json"});
    EXPECT_TRUE(reopened.challenge->challenge_session_manager().sessions().empty());
    EXPECT_EQ(reopened.challenge->challenge_manager().selected_challenge_id(), definition_id);
}

TEST_F(ShellChallengeTest, SimulationStartNeedsASelectionOnlyInPropFirmMode) {
    ShellState shell(options());
    ShellChallenge& stack = *shell.challenge;
    std::vector<std::string> shown;
    const auto warn = [&](const QString& title, const QString& text) {
        shown.push_back(title.toStdString() + ": " + text.toStdString());
    };
    setup::SimulationConfig config;
    config.mode = "Prop Firm Challenge";
    config.start_datetime = core::UtcTime(std::chrono::sys_days(std::chrono::year(2024) / 3 / 4));
    EXPECT_FALSE(stack.ensure_prop_firm_challenge_session(config, warn));
    EXPECT_EQ(shown, std::vector<std::string>{"No Challenge Selected: Select or configure a prop firm challenge "
                                              "before starting Prop Firm Mode."});

    ChallengeDefinition d;
    d.challenge_name = "Evaluation";
    (void)stack.challenge_manager().create_challenge(d);
    ASSERT_TRUE(stack.ensure_prop_firm_challenge_session(config, warn));
    const ChallengeSession* attached = stack.challenge_engine().active_session();
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->status, "ACTIVE");
    EXPECT_EQ(attached->start_timestamp, "2024-03-04T00:00:00+00:00");
    EXPECT_NE(stack.challenge_publication_gate().snapshot(attached->session_id), nullptr);

    // A second start never continues the attempt; Training Mode detaches and empties the gate.
    const std::string first = attached->session_id;
    ASSERT_TRUE(stack.ensure_prop_firm_challenge_session(config, warn));
    EXPECT_EQ(stack.challenge_session_manager().get_session(first)->status, "CANCELLED");
    config.mode = "Training Mode";
    ASSERT_TRUE(stack.ensure_prop_firm_challenge_session(config, warn));
    EXPECT_EQ(stack.challenge_engine().active_session(), nullptr);
    EXPECT_EQ(stack.challenge_publication_gate().snapshot(first), nullptr);
    EXPECT_TRUE(stack.challenge_runtime_enforcer().permission_for(ChallengeOperation::OPEN_TRADE).allowed);
    EXPECT_EQ(shown.size(), 1U);
}

}  // namespace
}  // namespace tav::app
