// setup/ui/SymbolBrowserRow.hpp
//
// The row widget of one symbol in the symbol step's list: star, ticker,
// badges, providers and the dataset and coverage line. Empty values hide
// their widgets, so fields the library does not know yet take no space.
#pragma once

#include <QFrame>

#include "setup/SymbolBrowserRecord.hpp"

class QLabel;
class QToolButton;

namespace tav::setup_ui {

class SymbolBrowserRow : public QFrame {
    Q_OBJECT
public:
    explicit SymbolBrowserRow(setup::SymbolBrowserRecord record, QWidget* parent = nullptr);

    void set_selected(bool flag);
    //! Stores the flag in the row's record and updates the star.
    void set_favorite(bool flag);

    [[nodiscard]] const setup::SymbolBrowserRecord& record() const noexcept { return record_; }
    [[nodiscard]] QString symbol() const { return QString::fromStdString(record_.symbol); }
    [[nodiscard]] QToolButton* star_button() const noexcept { return star_; }
    [[nodiscard]] QLabel* coverage_label() const noexcept { return coverage_; }
    [[nodiscard]] QLabel* ready_badge() const noexcept { return ready_; }
    [[nodiscard]] QLabel* providers_label() const noexcept { return providers_; }
    [[nodiscard]] QLabel* source_badge() const noexcept { return source_; }
    [[nodiscard]] QLabel* summary_label() const noexcept { return summary_; }

signals:
    void selected(const QString& symbol);
    void favorite_toggled(const QString& symbol);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void update_star();

    setup::SymbolBrowserRecord record_;
    QToolButton* star_ = nullptr;
    QLabel* providers_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* coverage_ = nullptr;
    QLabel* ready_ = nullptr;
};

//! The providers line: providers and exchange joined by " - ", leaving out
//! empty and unknown values.
[[nodiscard]] QString symbol_providers_line(const setup::SymbolBrowserRecord& record);

}  // namespace tav::setup_ui
