// setup/ui/WatermarkedSetupFrame.hpp
//
// The framed panel of the setup window that holds its page stack. It paints
// the application logo very faintly in its lower right corner; without a
// loadable logo it paints nothing extra.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QRect>
#include <QString>

namespace tav::setup_ui {

class WatermarkedSetupFrame : public QFrame {
    Q_OBJECT
public:
    explicit WatermarkedSetupFrame(QWidget* parent = nullptr);

    //! Loads the logo; an empty or unreadable path leaves no watermark.
    void set_logo_path(const QString& path);
    [[nodiscard]] bool has_logo() const noexcept { return !logo_.isNull(); }

    //! Where the logo is drawn in a frame of `frame_size`; empty without a logo.
    [[nodiscard]] QRect watermark_rect(const QSize& frame_size) const;

    static constexpr double OPACITY = 0.035;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap logo_;
};

}  // namespace tav::setup_ui
