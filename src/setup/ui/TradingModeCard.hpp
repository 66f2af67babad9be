// setup/ui/TradingModeCard.hpp
//
// One trading mode on the wizard's trading mode step: its icon text, name,
// description and features, chosen by a click or by Return, Enter or Space
// while it has the focus. The style sheet marks the chosen card through the
// `selected` property.
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

class QLabel;

namespace tav::setup_ui {

class TradingModeCard final : public QFrame {
    Q_OBJECT
public:
    TradingModeCard(const QString& mode, const QString& icon_text, const QString& description,
                    const QStringList& features, QWidget* parent = nullptr);

    void set_selected(bool flag);
    [[nodiscard]] bool is_selected() const;
    [[nodiscard]] const QString& mode() const noexcept { return mode_; }
    [[nodiscard]] QLabel* indicator() const noexcept { return indicator_; }

signals:
    void selected(const QString& mode);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString mode_;
    QLabel* indicator_ = nullptr;
};

}  // namespace tav::setup_ui
