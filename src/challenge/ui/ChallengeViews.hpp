// challenge/ui/ChallengeViews.hpp
//
// The read-only challenge views of the replay workspace: the dashboard (a
// header, one card per rule in first-seen order and an information card) and
// the one-line runtime banner. Both show only what the dashboard feed hands
// them; while hidden they keep just the latest update and present it when
// shown. Texts and styles are set only when they change, so identical
// updates repaint nothing. GUI thread only.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "challenge/ChallengeDashboardFeedCore.hpp"

namespace tav::challenge::ui {

class ChallengeDashboardFeed;

class ChallengeRuleCard final : public QFrame {
public:
    explicit ChallengeRuleCard(const std::string& rule_identifier, QWidget* parent = nullptr);
    void update_result(const RuleResult& result);

    [[nodiscard]] QLabel* icon_label() const noexcept { return icon_; }
    [[nodiscard]] QLabel* name_label() const noexcept { return name_; }
    [[nodiscard]] QLabel* values_label() const noexcept { return values_; }

private:
    QLabel* icon_;
    QLabel* name_;
    QLabel* values_;
};

//! A view fed by the dashboard feed, holding one update while hidden.
class ChallengeFeedView {
public:
    virtual ~ChallengeFeedView() = default;
    void apply_update(const ChallengeDashboardUpdate& update);
    //! Unsubscribes from the feed; a second call does nothing.
    void dispose();
    [[nodiscard]] bool has_pending_update() const noexcept { return pending_.has_value(); }

protected:
    void subscribe_to(ChallengeDashboardFeed* feed);
    void apply_pending();
    virtual void show_update(const ChallengeDashboardUpdate& update) = 0;
    [[nodiscard]] virtual bool view_visible() const = 0;

private:
    std::optional<ChallengeDashboardUpdate> pending_;
    std::function<bool()> unsubscribe_;
};

class PropFirmChallengeDashboard final : public QWidget, public ChallengeFeedView {
public:
    //! The zone name the start time is shown in; without one, "UTC".
    using ZoneProvider = std::function<std::string()>;

    explicit PropFirmChallengeDashboard(ChallengeDashboardFeed* feed = nullptr, QWidget* parent = nullptr,
                                        ZoneProvider replay_timezone_provider = {});
    ~PropFirmChallengeDashboard() override { dispose(); }

    void update_session(const ChallengeSession& session);
    void update_evaluation(const RuleEvaluation& evaluation);

    [[nodiscard]] const std::vector<ChallengeRuleCard*>& rule_cards() const noexcept { return cards_; }
    [[nodiscard]] QLabel* title_label() const noexcept { return title_; }
    [[nodiscard]] QLabel* status_badge() const noexcept { return badge_; }
    [[nodiscard]] QLabel* started_label() const noexcept { return started_; }

protected:
    void showEvent(QShowEvent* event) override;
    void show_update(const ChallengeDashboardUpdate& update) override;
    [[nodiscard]] bool view_visible() const override { return isVisible(); }

private:
    ZoneProvider zone_;
    QWidget* rules_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* info_name_ = nullptr;
    QLabel* started_ = nullptr;
    QLabel* info_status_ = nullptr;
    std::vector<ChallengeRuleCard*> cards_;
    std::map<std::string, ChallengeRuleCard*, std::less<>> cards_by_rule_;
};

class ChallengeRuntimeBanner final : public QFrame, public ChallengeFeedView {
public:
    explicit ChallengeRuntimeBanner(ChallengeDashboardFeed* feed = nullptr, QWidget* parent = nullptr);
    ~ChallengeRuntimeBanner() override { dispose(); }

    void update_session(const ChallengeSession& session);

    [[nodiscard]] QLabel* mode_label() const noexcept { return mode_; }
    [[nodiscard]] QLabel* name_label() const noexcept { return name_; }
    [[nodiscard]] QLabel* status_badge() const noexcept { return status_; }

protected:
    void showEvent(QShowEvent* event) override;
    void show_update(const ChallengeDashboardUpdate& update) override;
    [[nodiscard]] bool view_visible() const override { return isVisible(); }

private:
    QLabel* mode_;
    QLabel* name_;
    QLabel* status_;
};

}  // namespace tav::challenge::ui
