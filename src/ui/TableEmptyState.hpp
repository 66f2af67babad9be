// ui/TableEmptyState.hpp
//
// A centred message over an empty table ("No open positions"). The label lives
// on the table's viewport and follows its size; it shows only while the table
// has no rows.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTableView;

namespace tav::ui {

class TableEmptyState : public QObject {
    Q_OBJECT
public:
    //! Owned by `table` (its child); starts hidden.
    explicit TableEmptyState(QTableView& table);

    void show(const QString& title, const QString& detail = {});
    void hide();

    [[nodiscard]] QTableView* table() const { return table_; }
    [[nodiscard]] QLabel* label() const { return label_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QTableView> table_;
    QPointer<QWidget> viewport_;  // the filter never touches the table, which may be mid-destruction
    QPointer<QLabel> label_;
};

}  // namespace tav::ui
