// setup/ui/wizard_page_frame.cpp
#include "setup/ui/wizard_page_frame.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/BreakingLabel.hpp"

namespace tav::setup_ui {

const QStringList& progress_step_labels() {
    static const QStringList labels{QStringLiteral("Market"),  QStringLiteral("Symbol"), QStringLiteral("Dataset"),
                                    QStringLiteral("Replay"),  QStringLiteral("Trading"), QStringLiteral("Account"),
                                    QStringLiteral("Summary")};
    return labels;
}

namespace {

QLabel* wizard_page_frame_named_label(const QString& text, const char* name, bool wrap = false) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

}  // namespace

QWidget* make_progress_strip(int step) {
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("WizardProgressStrip"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QStringList& labels = progress_step_labels();
    for (int index = 1; index <= WIZARD_STEP_COUNT; ++index) {
        if (index > 1) {
            auto* line = new QFrame;
            line->setObjectName(QStringLiteral("WizardProgressLine"));
            line->setFixedHeight(1);
            row->addWidget(line, 1, Qt::AlignVCenter);
        }
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        auto* bubble = wizard_page_frame_named_label(QString::number(index), index < step    ? "WizardProgressComplete"
                                                           : index == step ? "WizardProgressCurrent"
                                                                           : "WizardProgressFuture");
        bubble->setAlignment(Qt::AlignCenter);
        bubble->setFixedSize(42, 42);
        column->addWidget(bubble, 0, Qt::AlignHCenter);
        auto* caption = wizard_page_frame_named_label(labels.at(index - 1),
                                    index == step ? "WizardProgressCurrentLabel" : "WizardProgressFutureLabel");
        caption->setAlignment(Qt::AlignCenter);
        column->addWidget(caption, 0, Qt::AlignHCenter);
        row->addWidget(box);
    }
    return strip;
}

QVBoxLayout* build_step_page(QWidget& page, int step, const QString& title, const QString& subtitle,
                             const QString& banner) {
    page.setObjectName(QStringLiteral("WizardContent"));
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(54, 26, 54, 28);
    layout->setSpacing(step == 1 ? 22 : 18);
    layout->addWidget(make_progress_strip(step));

    auto* heading = new QWidget;
    auto* heading_layout = new QVBoxLayout(heading);
    heading_layout->setContentsMargins(0, 0, 0, 0);
    heading_layout->addWidget(
        wizard_page_frame_named_label(QStringLiteral("Step %1 of %2").arg(step).arg(WIZARD_STEP_COUNT), "WizardStepLabel"));
    heading_layout->addWidget(wizard_page_frame_named_label(title, "WizardTitle"));
    heading_layout->addWidget(wizard_page_frame_named_label(subtitle, "WizardSubtitle", true));
    layout->addWidget(heading);

    if (step == 1 || step == 4 || step == 5 || step == 6) {
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("WizardInfoBanner"));
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(18, 12, 18, 12);
        row->setSpacing(12);
        row->addWidget(wizard_page_frame_named_label(QStringLiteral("i"), "WizardInfoIcon"));
        row->addWidget(wizard_page_frame_named_label(banner, "WizardSubtitle", true), 1);
        layout->addWidget(frame);
    }
    return layout;
}

QFrame* make_settings_card(const QString& title, QVBoxLayout** body) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("WizardSettingsCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);
    layout->addWidget(wizard_page_frame_named_label(title, "WizardOutlineTitle"));
    if (body != nullptr) {
        *body = layout;
    }
    return card;
}

QLabel* make_section_label(const QString& text) { return wizard_page_frame_named_label(text, "SectionLabel"); }

QLabel* make_detail_value(const QString& text) {
    // Values are often file names or paths with no space to wrap at.
    auto* label = new ui::BreakingLabel(text);
    label->setObjectName(QStringLiteral("WizardDetailValue"));
    return label;
}

QLabel* make_validation_label() { return wizard_page_frame_named_label(QString(), "WizardValidationLabel", true); }

bool is_choice_key(const QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
}

void repolish(QWidget& widget) {
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

}  // namespace tav::setup_ui
