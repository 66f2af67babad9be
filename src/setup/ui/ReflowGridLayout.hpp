// setup/ui/ReflowGridLayout.hpp
//
// A grid of widgets that takes as many columns, up to its most, as its width
// has room for. The wizard's pages sit in scroll areas that follow the
// window's width and never scroll sideways: a card grid or a row of filters
// that keeps its columns on a narrow window runs past the window's edge and
// is cut, so there the grid stacks its widgets instead.
#pragma once

#include <QLayout>
#include <vector>

namespace tav::setup_ui {

class ReflowGridLayout : public QLayout {
public:
    explicit ReflowGridLayout(int most_columns, QWidget* parent = nullptr);
    ~ReflowGridLayout() override;
    ReflowGridLayout(const ReflowGridLayout&) = delete;
    ReflowGridLayout& operator=(const ReflowGridLayout&) = delete;

    //! Adds `widget` after the others (row by row). A column shares the spare
    //! width by the largest `stretch` of its widgets; a column of stretch 0
    //! grows to its widgets' preferred width at most. A `top_aligned` widget
    //! keeps its own height at the top of its row; others take the row's height.
    void add_widget(QWidget* widget, int stretch = 1, bool top_aligned = false);
    void set_spacing(int horizontal, int vertical);

    //! The columns the shown widgets take in `width` (margins excluded).
    [[nodiscard]] int columns_for_width(int width) const;
    //! The columns of the last placement.
    [[nodiscard]] int columns() const noexcept { return columns_; }

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] int count() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        int stretch;
        bool top_aligned;
    };

    [[nodiscard]] std::vector<const Entry*> shown() const;
    //! The narrowest width `columns` columns of `items` fit in.
    [[nodiscard]] int minimum_width(const std::vector<const Entry*>& items, int columns) const;
    [[nodiscard]] int preferred_width(const std::vector<const Entry*>& items, int columns) const;
    [[nodiscard]] std::vector<int> column_widths(const std::vector<const Entry*>& items, int columns, int width) const;
    //! Lays the shown widgets out in `area` (or only measures, without `apply`); returns the height taken.
    int arrange(const QRect& area, bool apply) const;

    std::vector<Entry> entries_;
    int most_columns_;
    int horizontal_spacing_ = 14;
    int vertical_spacing_ = 14;
    int columns_ = 0;
};

}  // namespace tav::setup_ui
