// ui/BreakingLabel.hpp
//
// A word-wrapped label that also breaks a word too long for its width, such as
// a file name in a narrow details column. Ordinary text wraps at spaces as a
// word-wrapped QLabel does; only a word wider than the whole line is split, at
// the character where the line ends, so nothing is cut off at the edge. Its
// size hints are a word-wrapped QLabel's, except that a word longer than
// LONG_WORD_WIDTH no longer sets the narrowest width a layout may give it.
// A line break in the text starts a new line, as in a QLabel.
#pragma once

#include <QLabel>

namespace tav::ui {

class BreakingLabel : public QLabel {
    Q_OBJECT
public:
    explicit BreakingLabel(const QString& text = {}, QWidget* parent = nullptr);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    //! Words up to this width are never split.
    static constexpr int LONG_WORD_WIDTH = 160;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] int text_height(int text_width) const;
    [[nodiscard]] int horizontal_frame() const;
    [[nodiscard]] int vertical_frame() const;
};

}  // namespace tav::ui
