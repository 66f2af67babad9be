// setup/ui/DatasetBrowserRow.hpp
//
// The row widget of one dataset in the dataset step's list: name and badges,
// the resolution, coverage and size line, and the health and readiness line.
#pragma once

#include <QFrame>

#include "setup/DatasetBrowserRecord.hpp"

class QLabel;

namespace tav::setup_ui {

class DatasetBrowserRow : public QFrame {
    Q_OBJECT
public:
    explicit DatasetBrowserRow(const setup::DatasetBrowserRecord& record, QWidget* parent = nullptr);

    void set_selected(bool flag);
    [[nodiscard]] const QString& path() const noexcept { return path_; }
    [[nodiscard]] QLabel* meta_label() const noexcept { return meta_; }
    [[nodiscard]] QLabel* readiness_badge() const noexcept { return readiness_; }
    [[nodiscard]] QLabel* verification_badge() const noexcept { return verification_; }

signals:
    void selected(const QString& path);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString path_;
    QLabel* meta_ = nullptr;
    QLabel* verification_ = nullptr;
    QLabel* readiness_ = nullptr;
};

}  // namespace tav::setup_ui
