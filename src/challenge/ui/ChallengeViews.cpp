// challenge/ui/ChallengeViews.cpp
#include "challenge/ui/ChallengeViews.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "challenge/ChallengePresentation.hpp"
#include "challenge/ui/ChallengeDashboardFeed.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::challenge::ui {
namespace {

void set_text(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

void set_style(QWidget* widget, const QString& style) {
    if (widget->styleSheet() != style) {
        widget->setStyleSheet(style);
    }
}

using tav::ui::qs;

QString or_dash(const std::string& text) { return text.empty() ? QStringLiteral("-") : QString::fromStdString(text); }

QLabel* label(const QString& text, const char* object_name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(object_name);
    return l;
}

QString dashboard_badge_style(std::string_view status) {
    const ChallengeStatusStyle style = challenge_status_style(status);
    return QString("QLabel#ChallengeStatusBadge { color: %1; background: %2; border-radius: 4px; padding: 3px 8px; "
                   "font-weight: bold; }")
        .arg(qs(style.text), qs(style.background));
}

QString banner_badge_style(std::string_view status) {
    const ChallengeStatusStyle style = challenge_status_style(status);
    return QString("QLabel#ChallengeBannerStatus { color: %1; background: %2; border: 1px solid %3; "
                   "border-radius: 4px; padding: 4px 10px; font-size: 11px; font-weight: 800; }")
        .arg(qs(style.text), qs(style.background), qs(style.border));
}

constexpr const char* DASHBOARD_STYLE = R"(
QWidget#PropFirmChallengeDashboard, QWidget#ChallengeDashboardContent { background: #0B111A; color: #E9EEF6; }
QFrame#ChallengeHeaderCard, QFrame#ChallengeRuleCard, QFrame#ChallengeInfoCard {
    background: #111A27; border: 1px solid #26354A; border-radius: 6px; }
QLabel { border: none; background: transparent; }
QLabel#ChallengeDashboardTitle { font-size: 14px; font-weight: bold; color: #F6F8FC; }
QLabel#ChallengeDashboardSectionHeading { font-size: 12px; font-weight: bold; color: #F6F8FC; }
QLabel#ChallengeCardLabel { font-size: 10px; color: #8F9AAF; }
QLabel#ChallengeRuleName { font-size: 11px; font-weight: bold; color: #EEF3FA; }
QLabel#ChallengeRuleValues { font-size: 10px; color: #AEB9CA; }
)";

}  // namespace

// --- rule card ---------------------------------------------------------------------------------

ChallengeRuleCard::ChallengeRuleCard(const std::string& rule_identifier, QWidget* parent) : QFrame(parent) {
    setObjectName("ChallengeRuleCard");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 5, 8, 5);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(1);
    icon_ = label("*", "ChallengeRuleIcon", this);
    name_ = label(QString::fromStdString(rule_identifier), "ChallengeRuleName", this);
    values_ = label("-", "ChallengeRuleValues", this);
    grid->addWidget(icon_, 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(values_, 1, 1);
    grid->setColumnStretch(1, 1);
    set_style(icon_, "QLabel#ChallengeRuleIcon { color: #AAB3C2; font-size: 16px; font-weight: bold; }");
}

void ChallengeRuleCard::update_result(const RuleResult& result) {
    const ChallengeRuleStyle style = challenge_rule_style(result.status);
    set_text(icon_, qs(style.icon));
    set_style(icon_, QString("QLabel#ChallengeRuleIcon { color: %1; font-size: 16px; font-weight: bold; }")
                         .arg(qs(style.colour)));
    set_text(name_, QString::fromStdString(result.rule_name));
    set_text(values_, QString::fromStdString(challenge_rule_values_text(result)));
}

// --- feed views --------------------------------------------------------------------------------

void ChallengeFeedView::subscribe_to(ChallengeDashboardFeed* feed) {
    if (feed != nullptr) {
        unsubscribe_ = feed->subscribe([this](const ChallengeDashboardUpdate& update) {
            tav::ui::run_guarded("ChallengeFeedView.apply_update", [&] { apply_update(update); });
        });
    }
}

void ChallengeFeedView::apply_update(const ChallengeDashboardUpdate& update) {
    if (!view_visible()) {
        pending_ = update;
        return;
    }
    pending_.reset();
    show_update(update);
}

void ChallengeFeedView::apply_pending() {
    if (pending_) {
        const ChallengeDashboardUpdate update = std::move(*pending_);
        pending_.reset();
        show_update(update);
    }
}

void ChallengeFeedView::dispose() {
    if (auto unsubscribe = std::exchange(unsubscribe_, {})) {
        unsubscribe();
    }
}

// --- dashboard ---------------------------------------------------------------------------------

PropFirmChallengeDashboard::PropFirmChallengeDashboard(ChallengeDashboardFeed* feed, QWidget* parent,
                                                       ZoneProvider replay_timezone_provider)
    : QWidget(parent), zone_(std::move(replay_timezone_provider)) {
    setObjectName("PropFirmChallengeDashboard");
    setMinimumWidth(320);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setStyleSheet(DASHBOARD_STYLE);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName("ChallengeDashboardContent");
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(7, 7, 7, 7);
    column->setSpacing(6);

    auto* header = new QFrame(content);
    header->setObjectName("ChallengeHeaderCard");
    auto* header_grid = new QGridLayout(header);
    header_grid->setContentsMargins(8, 6, 8, 6);
    header_grid->setHorizontalSpacing(8);
    header_grid->setVerticalSpacing(2);
    header_grid->addWidget(label("Challenge", "ChallengeCardLabel", header), 0, 0);
    QLabel* status_caption = label("Status", "ChallengeCardLabel", header);
    status_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header_grid->addWidget(status_caption, 0, 1);
    title_ = label("-", "ChallengeDashboardTitle", header);
    badge_ = label("-", "ChallengeStatusBadge", header);
    badge_->setAlignment(Qt::AlignCenter);
    header_grid->addWidget(title_, 1, 0);
    header_grid->addWidget(badge_, 1, 1, Qt::AlignRight);
    set_style(badge_, dashboard_badge_style("CREATED"));
    column->addWidget(header);

    column->addWidget(label("Rules", "ChallengeDashboardSectionHeading", content));
    rules_ = new QWidget(content);
    auto* rules_column = new QVBoxLayout(rules_);
    rules_column->setContentsMargins(0, 0, 0, 0);
    rules_column->setSpacing(4);
    column->addWidget(rules_);

    auto* info = new QFrame(content);
    info->setObjectName("ChallengeInfoCard");
    auto* info_grid = new QGridLayout(info);
    info_grid->setContentsMargins(8, 6, 8, 6);
    info_grid->setHorizontalSpacing(8);
    info_grid->setVerticalSpacing(3);
    const char* captions[] = {"Challenge Name", "Started", "Session Status"};
    QLabel** values[] = {&info_name_, &started_, &info_status_};
    for (int row = 0; row < 3; ++row) {
        info_grid->addWidget(label(captions[row], "ChallengeCardLabel", info), row, 0);
        *values[row] = new QLabel("-", info);
        info_grid->addWidget(*values[row], row, 1);
    }
    info_grid->setColumnStretch(1, 1);
    column->addWidget(info);
    column->addStretch(1);

    subscribe_to(feed);
}

void PropFirmChallengeDashboard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tav::ui::run_guarded("PropFirmChallengeDashboard.show", [this] { apply_pending(); });
}

void PropFirmChallengeDashboard::show_update(const ChallengeDashboardUpdate& update) {
    if (update.session) {
        update_session(*update.session);
    }
    if (update.evaluation) {
        update_evaluation(*update.evaluation);
    }
}

void PropFirmChallengeDashboard::update_session(const ChallengeSession& session) {
    set_text(title_, or_dash(session.challenge_name));
    set_text(badge_, or_dash(session.status));
    set_style(badge_, dashboard_badge_style(session.status));
    set_text(info_name_, or_dash(session.challenge_name));
    const std::string zone = zone_ ? zone_() : std::string("UTC");
    set_text(started_, QString::fromStdString(challenge_time_text(session.start_timestamp, zone)));
    set_text(info_status_, or_dash(session.status));
}

void PropFirmChallengeDashboard::update_evaluation(const RuleEvaluation& evaluation) {
    for (const RuleResultPtr& result : evaluation.rule_results) {
        auto found = cards_by_rule_.find(result->rule_identifier);
        if (found == cards_by_rule_.end()) {
            auto* card = new ChallengeRuleCard(result->rule_identifier, rules_);
            rules_->layout()->addWidget(card);
            cards_.push_back(card);
            found = cards_by_rule_.emplace(result->rule_identifier, card).first;
        }
        found->second->update_result(*result);
    }
}

// --- banner ------------------------------------------------------------------------------------

ChallengeRuntimeBanner::ChallengeRuntimeBanner(ChallengeDashboardFeed* feed, QWidget* parent) : QFrame(parent) {
    setObjectName("ChallengeRuntimeBanner");
    setFixedHeight(52);
    setStyleSheet("QFrame#ChallengeRuntimeBanner { background: #101824; border-bottom: 1px solid #26364A; }");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 7, 14, 7);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    mode_ = label("PROP FIRM", "ChallengeBannerMode", this);
    mode_->setStyleSheet("color: #7F8CA1; font-size: 9px; font-weight: 800; letter-spacing: 1px;");
    name_ = label("No challenge session", "ChallengeBannerName", this);
    name_->setStyleSheet("color: #F4F7FC; font-size: 13px; font-weight: bold;");
    texts->addWidget(mode_);
    texts->addWidget(name_);
    row->addLayout(texts, 1);
    status_ = label("CREATED", "ChallengeBannerStatus", this);
    status_->setAlignment(Qt::AlignCenter);
    status_->setMinimumWidth(92);
    set_style(status_, banner_badge_style("CREATED"));
    row->addWidget(status_, 0, Qt::AlignVCenter);
    subscribe_to(feed);
}

void ChallengeRuntimeBanner::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    tav::ui::run_guarded("ChallengeRuntimeBanner.show", [this] { apply_pending(); });
}

void ChallengeRuntimeBanner::show_update(const ChallengeDashboardUpdate& update) {
    if (update.session) {
        update_session(*update.session);
    }
}

void ChallengeRuntimeBanner::update_session(const ChallengeSession& session) {
    set_text(name_, QString::fromStdString(session.challenge_name));
    set_text(status_, QString::fromStdString(session.status));
    set_style(status_, banner_badge_style(session.status));
}

}  // namespace tav::challenge::ui
