// setup/ui/ReplayMarketCard.hpp
//
// One market of the market step: radio mark, icon, name, description and a
// footer with the dataset count, the storage and a download badge. A card is
// chosen by a left press or by Return, Enter or Space; it only reports the
// choice, the page decides what follows.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tav::setup_ui {

class ReplayMarketCard : public QFrame {
    Q_OBJECT
public:
    ReplayMarketCard(const QString& market, const QString& icon_text, const QString& description,
                     const QString& accent, QWidget* parent = nullptr);

    void set_selected(bool flag);
    void set_stats(int dataset_count, std::int64_t storage_bytes);
    void set_responsive_density(bool compact);

    [[nodiscard]] const QString& market() const noexcept { return market_; }
    [[nodiscard]] bool is_selected() const;
    [[nodiscard]] QLabel* count_label() const noexcept { return count_; }
    [[nodiscard]] QLabel* storage_label() const noexcept { return storage_; }
    [[nodiscard]] QLabel* status_badge() const noexcept { return badge_; }
    [[nodiscard]] QLabel* radio_mark() const noexcept { return radio_; }
    [[nodiscard]] QLabel* icon_label() const noexcept { return icon_; }

signals:
    void selected(const QString& market);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply_icon_style(int radius);

    QString market_;
    QString accent_;
    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* top_ = nullptr;
    QLabel* radio_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* storage_ = nullptr;
    QLabel* badge_ = nullptr;
};

}  // namespace tav::setup_ui
