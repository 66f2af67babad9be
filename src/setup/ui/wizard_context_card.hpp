// setup/ui/wizard_context_card.hpp
//
// The "Replay Context" card that steps 4 to 6 open with: label and value
// pairs laid out a fixed number to a row, every value "Not available" until
// the page fills it.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;

namespace tav::setup_ui {

class WizardContextCard {
public:
    //! Pair i goes to row i / per_row, pair column i % per_row.
    WizardContextCard(const QStringList& labels, int per_row);

    [[nodiscard]] QFrame* frame() const noexcept { return frame_; }
    //! Shows `value`, or "Not available" when it is empty.
    void set_value(const QString& label, const QString& value);
    [[nodiscard]] QString value(const QString& label) const;

private:
    QFrame* frame_ = nullptr;
    QHash<QString, QLabel*> values_;
};

}  // namespace tav::setup_ui
