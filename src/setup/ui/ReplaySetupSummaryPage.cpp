// setup/ui/ReplaySetupSummaryPage.cpp
#include "setup/ui/ReplaySetupSummaryPage.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "setup/ui/ReflowGridLayout.hpp"
#include "setup/ui/wizard_page_frame.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {
namespace {

using tav::ui::qs;

QString row_key(const QString& card, const QString& row) { return card + QLatin1Char('\n') + row; }

QStringList qt_list(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items) {
        list << qs(item);
    }
    return list;
}

}  // namespace

ReplaySetupSummaryPage::ReplaySetupSummaryPage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library,
                                               SetupWindowServices& challenges, QWidget* parent)
    : SummaryStepPage(parent), context_(context), library_(std::move(library)), challenges_(challenges) {
    setAccessibleName(QStringLiteral("Replay setup summary step"));
    QVBoxLayout* layout = build_step_page(*this, 7, QStringLiteral("Summary & Launch"),
                                          QStringLiteral("Review the complete replay setup before launching the "
                                                         "session."));
    QVBoxLayout* body = nullptr;
    layout->addWidget(make_settings_card(QStringLiteral("Replay Context Summary"), &body));
    context_line_ = make_detail_value(QString());
    body->addWidget(context_line_);

    // The layout of the cards comes from the rules' own rows, so a row added
    // there shows here without a second list to keep in step.
    const std::vector<setup::SummaryCard> cards = setup::summary_cards(context_, nullptr, sources());
    // Two columns of cards, stacked where the window is too narrow for two.
    auto* grid = new ReflowGridLayout(2);
    for (std::size_t index = 0; index < cards.size(); ++index) {
        const setup::SummaryCard& card = cards.at(index);
        QFrame* frame = make_settings_card(qs(card.title), &body);
        auto* rows = new QGridLayout;
        rows->setHorizontalSpacing(16);
        rows->setVerticalSpacing(7);
        rows->setColumnStretch(1, 1);
        int row_index = 0;
        for (const setup::SummaryRow& row : card.rows) {
            rows->addWidget(make_section_label(qs(row.label)), row_index, 0, Qt::AlignTop);
            QLabel* value = make_detail_value(qs(setup::SUMMARY_NOT_AVAILABLE));
            rows->addWidget(value, row_index, 1, Qt::AlignTop);
            values_.insert(row_key(qs(card.title), qs(row.label)), value);
            ++row_index;
        }
        body->addLayout(rows);
        body->addStretch(1);
        grid->add_widget(frame, 1, true);
    }
    layout->addLayout(grid);

    layout->addWidget(make_settings_card(QStringLiteral("Validation & Warnings"), &body));
    status_ = make_detail_value(QString());
    body->addWidget(status_);
    details_ = make_detail_value(QString());
    details_->setObjectName(QStringLiteral("WizardValidationLabel"));
    body->addWidget(details_);
    layout->addStretch(1);
}

setup::ReplaySetupSummarySources ReplaySetupSummaryPage::sources() const {
    setup::ReplaySetupSummarySources sources;
    sources.resolve_dataset = [library = library_](const std::string& path) { return library.find(path); };
    sources.zone_known = zone_check_;
    sources.manager_challenge_id = challenges_.selected_challenge_id();
    for (const ChallengeChoice& challenge : challenges_.enabled_challenges()) {
        sources.challenges.push_back({challenge.challenge_id, challenge.name, challenge.template_name});
    }
    return sources;
}

bool ReplaySetupSummaryPage::refresh_page() {
    const setup::ReplaySetupSummarySources from = sources();
    summary_ = setup::validate_replay_setup_summary(context_, from);
    const storage::MarketDatasetInfo* dataset = summary_.dataset ? &*summary_.dataset : nullptr;

    context_line_->setText(qs(setup::summary_context_line(context_)));
    for (const setup::SummaryCard& card : setup::summary_cards(context_, dataset, from)) {
        for (const setup::SummaryRow& row : card.rows) {
            if (QLabel* value = values_.value(row_key(qs(card.title), qs(row.label)), nullptr)) {
                value->setText(qs(row.value));
            }
        }
    }
    const setup::SummaryPanel panel = setup::summary_panel(summary_);
    status_->setText(qs(panel.status));
    details_->setText(qs(panel.details));
    details_->setVisible(panel.details_visible);

    const bool launch = summary_.launch_enabled();
    emit validation_changed(launch);
    return launch;
}

QStringList ReplaySetupSummaryPage::critical_errors() const { return qt_list(summary_.critical_errors); }

QStringList ReplaySetupSummaryPage::warnings() const { return qt_list(summary_.warnings); }

QString ReplaySetupSummaryPage::row_value(const QString& card, const QString& row) const {
    const QLabel* value = values_.value(row_key(card, row), nullptr);
    return value != nullptr ? value->text() : QString();
}

}  // namespace tav::setup_ui
