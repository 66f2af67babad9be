// The definition repository: loading, guarded mutations, selection, the
// duplicate-name rule and the shipped templates catalogue.
#include <gtest/gtest.h>

#include "challenge/ChallengeManager.hpp"
#include "challenge/ChallengePersistence.hpp"
#include "challenge/ChallengeTemplates.hpp"
#include "ChallengeFileFixture.hpp"

namespace tav::challenge {
namespace {

using core::Json;
namespace fs = std::filesystem;

class ChallengeManagerTest : public testing::ChallengeFileTest {
protected:
    fs::path file() const { return folder_ / "Config" / "prop_firm_challenges.json"; }

    static ChallengeDefinition named(std::string name, bool enabled = true) {
        ChallengeDefinition d;
        d.challenge_name = std::move(name);
        d.enabled = enabled;
        return d;
    }
    static std::vector<std::string> names(const std::vector<ChallengeDefinition>& definitions) {
        std::vector<std::string> out;
        for (const auto& d : definitions) {
            out.push_back(d.challenge_name);
        }
        return out;
    }
};

TEST_F(ChallengeManagerTest, StoredDocumentAndReload) {
    ChallengeManager manager(file());
    EXPECT_TRUE(manager.all_challenges().empty());
    const ChallengeDefinition alpha = manager.create_challenge(named("Alpha"));
    EXPECT_EQ(manager.selected_challenge_id(), alpha.challenge_id) << "the first enabled definition is selected";

    const Json stored = *read_json_document(file());
    std::vector<std::string> keys;
    for (const auto& item : stored.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "selected_challenge_id", "challenges"}));
    EXPECT_EQ(stored["version"], 1);
    EXPECT_EQ(stored["challenges"][0], alpha.to_dict());

    const ChallengeManager reloaded(file());
    EXPECT_EQ(reloaded.all_challenges(), manager.all_challenges());
    EXPECT_EQ(reloaded.selected_challenge(), alpha);
}

TEST_F(ChallengeManagerTest, LoadRefusesDamageAndKeepsThePreviousState) {
    fs::create_directories(file().parent_path());
    ChallengeManager manager(file());
    manager.create_challenge(named("Kept"));
    const auto kept = manager.all_challenges();

    struct Case {
        std::string document;
        std::string message_part;
    };
    const Case cases[] = {
        {R"({"version": "1", "challenges": []})", "Unsupported challenge-definition persistence version '1' at "},
        {R"({"version": 2})", "Unsupported challenge-definition persistence version 2 at "},
        {R"({"challenges": {}})", ": 'challenges' must be a list of objects."},
        {R"({"challenges": [1]})", ": 'challenges' must be a list of objects."},
        {R"({"challenges": [{"starting_balance": null}]})", ": invalid challenge definition: float() argument"},
        {R"({"challenges": [{"drawdown_policy": "daily"}]})",
         ": invalid challenge definition: Unsupported drawdown policy 'daily'"},
        {"[]", ": top-level JSON value must be an object."},
    };
    for (const Case& c : cases) {
        write(file(), c.document);
        try {
            manager.load();
            ADD_FAILURE() << c.document << " loaded";
        } catch (const ChallengePersistenceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
            EXPECT_EQ(e.path(), file());
        }
        EXPECT_EQ(manager.all_challenges(), kept) << c.document;
    }

    write(file(), R"({"selected_challenge_id": "gone", "challenges": [{"challenge_id": "a", "template_id": "ftmo",
                     "challenge_name": "FTMO 50K"}]})");
    manager.load();
    EXPECT_EQ(manager.selected_challenge_id(), "");
    ASSERT_EQ(manager.all_challenges().size(), 1U);
    EXPECT_EQ(manager.all_challenges()[0].challenge_name, "Two-Step Challenge 50K");
    EXPECT_EQ(read_json_document(file())->at("challenges")[0]["challenge_name"], "FTMO 50K") << "loading never writes";
    manager.save();
    EXPECT_EQ(read_json_document(file())->at("challenges")[0]["template_name"], "Two-Step Challenge");
}

TEST_F(ChallengeManagerTest, SelectionFollowsCreateUpdateSelectAndDelete) {
    ChallengeManager manager(file());
    const ChallengeDefinition off = manager.create_challenge(named("Off", false));
    EXPECT_EQ(manager.selected_challenge_id(), "") << "a disabled definition is not selected on creation";
    ChallengeDefinition on = manager.update_challenge(named("On"));  // unknown id: created
    EXPECT_EQ(manager.selected_challenge_id(), on.challenge_id);

    const ChallengeDefinition clash = manager.create_challenge(on);
    EXPECT_NE(clash.challenge_id, on.challenge_id) << "a taken id is replaced by a fresh one";
    EXPECT_EQ(clash.challenge_name, "On");

    on.enabled = false;
    manager.update_challenge(on);
    EXPECT_EQ(manager.selected_challenge_id(), "") << "disabling the selected definition clears the selection";
    EXPECT_EQ(manager.select_challenge(off.challenge_id), off) << "a disabled definition can be selected";

    const auto before = fs::last_write_time(file());
    EXPECT_EQ(manager.select_challenge("nobody"), std::nullopt);
    EXPECT_EQ(read_json_document(file())->at("selected_challenge_id"), "");
    EXPECT_GE(fs::last_write_time(file()), before);

    manager.select_challenge(clash.challenge_id);
    EXPECT_TRUE(manager.delete_challenge(clash.challenge_id));
    EXPECT_EQ(manager.selected_challenge_id(), "");
    EXPECT_FALSE(manager.delete_challenge(clash.challenge_id));
    EXPECT_EQ(names(manager.all_challenges()), (std::vector<std::string>{"Off", "On"}));
}

TEST_F(ChallengeManagerTest, DuplicatesAndSorting) {
    ChallengeManager manager(file());
    const ChallengeDefinition beta = manager.create_challenge(named("beta"));
    const ChallengeDefinition alpha = manager.create_challenge(named("Alpha"));
    manager.create_challenge(named("alpha"));
    manager.create_challenge(named("hidden", false));
    EXPECT_EQ(names(manager.available_challenges()), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    EXPECT_EQ(names(manager.available_challenges(true)),
              (std::vector<std::string>{"Alpha", "alpha", "beta", "hidden"}));

    EXPECT_EQ(manager.duplicate_challenge(alpha.challenge_id)->challenge_name, "Alpha Copy");
    const auto second = manager.duplicate_challenge(alpha.challenge_id);
    EXPECT_EQ(second->challenge_name, "Alpha Copy 2");
    EXPECT_NE(second->challenge_id, alpha.challenge_id);
    const auto copy_id = manager.all_challenges()[4].challenge_id;
    EXPECT_EQ(manager.duplicate_challenge(copy_id)->challenge_name, "Alpha Copy Copy");
    EXPECT_EQ(manager.duplicate_challenge("nobody"), std::nullopt);
    EXPECT_EQ(manager.selected_challenge_id(), beta.challenge_id) << "copies are not selected";
}

TEST_F(ChallengeManagerTest, AnActiveSessionFreezesTheConfigurationExceptWorkspaceRestores) {
    ChallengeSession active;
    active.status = "ACTIVE";
    ChallengeManager manager(file(), std::make_shared<ChallengeAccessPolicy>(active));
    manager.restore_workspace_definition(named("Saved"));
    const std::string document = read(file());
    const std::string id = manager.all_challenges()[0].challenge_id;

    const std::function<void()> refused[] = {
        [&] { manager.create_challenge(named("New")); },
        [&] { manager.update_challenge(manager.all_challenges()[0]); },
        [&] { manager.delete_challenge(id); },
        [&] { manager.duplicate_challenge(id); },
        [&] { manager.select_challenge(id); },
    };
    for (const auto& change : refused) {
        try {
            change();
            ADD_FAILURE() << "change accepted";
        } catch (const ChallengeConfigurationPermissionError& e) {
            EXPECT_STREQ(e.what(), "A challenge is currently active.");
            EXPECT_EQ(e.permission().reason_code, ChallengePermissionReasonCode::CHALLENGE_ACTIVE);
        }
    }
    EXPECT_EQ(read(file()), document);

    ChallengeDefinition replaced = manager.all_challenges()[0];
    replaced.challenge_name = "Saved Again";
    manager.restore_workspace_definition(replaced, false);
    EXPECT_EQ(names(manager.all_challenges()), std::vector<std::string>{"Saved Again"});
}

TEST_F(ChallengeManagerTest, RecoverBackupReloadsFromTheBackup) {
    ChallengeManager manager(file());
    manager.create_challenge(named("First"));
    manager.create_challenge(named("Second"));
    write(file(), "{oops");
    EXPECT_THROW(manager.load(), ChallengePersistenceCorruptedError);
    EXPECT_THROW(manager.create_challenge(named("Third")), ChallengePersistenceCorruptedError);
    manager.recover_backup();
    EXPECT_EQ(names(manager.all_challenges()), std::vector<std::string>{"First"});
    EXPECT_EQ(read(fs::path(file()) += ".corrupt"), "{oops");
}

TEST_F(ChallengeManagerTest, TemplatesCatalogue) {
    const std::vector<ChallengeTemplate> shipped = load_challenge_templates();
    EXPECT_TRUE(std::ranges::any_of(shipped, &ChallengeTemplate::custom));
    EXPECT_TRUE(std::ranges::any_of(shipped, [](const auto& t) { return t.template_id == "ftmo"; }));

    const auto path = folder_ / "prop_firm_templates.json";
    write(path, R"({"version": 3, "templates": [
        {"id": " two-step ", "name": "Two Step", "profit_target_percent": "8", "daily_loss_percent": 5,
         "max_drawdown_percent": "", "drawdown_policy": "static", "minimum_trading_days": null,
         "maximum_trading_days": "", "leverage": 0},
        {"id": "custom", "name": "Custom", "custom": true, "maximum_trading_days": 30, "leverage": "50"}]})");
    const auto read_back = load_challenge_templates(path);
    ASSERT_EQ(read_back.size(), 2U);
    EXPECT_EQ(read_back[0], (ChallengeTemplate{.template_id = "two-step",
                                               .name = "Two Step",
                                               .profit_target_percent = 8.0,
                                               .daily_loss_percent = 5.0,
                                               .max_drawdown_percent = std::nullopt,
                                               .drawdown_policy = "STATIC",
                                               .minimum_trading_days = 0,
                                               .maximum_trading_days = std::nullopt,
                                               .leverage = 100,
                                               .custom = false}));
    EXPECT_EQ(read_back[1].maximum_trading_days, 30);
    EXPECT_EQ(read_back[1].leverage, 50);

    const std::pair<std::string, std::string> refused[] = {
        {R"({"templates": [{"id": "a", "name": "A"}]})", "Challenge template file must include a Custom template."},
        {R"({"templates": {}})", "Challenge template file must contain a templates list."},
        {R"({"templates": [{"id": " ", "name": "A", "custom": true}]})", "Challenge template requires id and name."},
        {R"({"templates": [{"id": "a", "name": "A", "custom": true, "daily_loss_percent": "five"}]})",
         "could not convert string to float: 'five'"},
    };
    for (const auto& [document, message] : refused) {
        write(path, document);
        try {
            (void)load_challenge_templates(path);
            ADD_FAILURE() << document << " loaded";
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    EXPECT_THROW((void)load_challenge_templates(folder_ / "none.json"), core::FileNotFoundError);
}

}  // namespace
}  // namespace tav::challenge
