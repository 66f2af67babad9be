// ui/ProductionUISettings.hpp
//
// Per-user interface preferences (table layouts, splitter sizes, selected
// tabs) in Qt settings. Interface state only: saved simulations never touch it.
// Table layouts are written 250 ms after the last header change, so dragging a
// column border writes once; everything else is written at once.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "core/Json.hpp"
#include "ui/SettingsBackend.hpp"
#include "ui/table_state.hpp"

class QSplitter;
class QTabWidget;
class QTableView;

namespace tav::ui {

class ProductionUISettings : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ORGANIZATION = "Orvanta Simulator";
    static constexpr const char* APPLICATION = "ProductionUX";
    static constexpr int TABLE_SAVE_DELAY_MS = 250;

    //! Qt's default per-user store of ORGANIZATION / APPLICATION.
    explicit ProductionUISettings(QObject* parent = nullptr);
    //! A caller's settings object, which must outlive this store.
    explicit ProductionUISettings(QSettings& settings, QObject* parent = nullptr);
    //! Any backend (tests count writes through one).
    explicit ProductionUISettings(std::shared_ptr<SettingsBackend> backend, QObject* parent = nullptr);

    [[nodiscard]] static TableState capture_table(const QTableView& table);
    [[nodiscard]] core::Json table_state(const QTableView& table) const;

    void save_table(const QString& table_id, const QTableView& table);
    //! True when a saved state existed (matching columns or not); false when
    //! nothing usable was stored. Never throws for bad stored data.
    bool restore_table(const QString& table_id, QTableView& table);
    void bind_table(const QString& table_id, QTableView& table);

    void save_splitter(const QString& splitter_id, const QSplitter& splitter);
    QList<int> restore_splitter(const QString& splitter_id, QSplitter& splitter, const QList<int>& defaults);

    void save_tab(const QString& tab_id, const QTabWidget& tabs);
    int restore_tab(const QString& tab_id, QTabWidget& tabs, int default_index = 0);

    //! Removes every key of the store and flushes.
    void reset();

    [[nodiscard]] bool is_restoring() const noexcept { return restoring_; }
    [[nodiscard]] SettingsBackend& backend() noexcept { return *backend_; }

private:
    std::shared_ptr<SettingsBackend> backend_;
    bool restoring_ = false;
};

}  // namespace tav::ui
