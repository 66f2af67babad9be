// app/shell_helpers.cpp
#include "app/shell_helpers.hpp"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QSplashScreen>
#include <algorithm>

#include "app/shell_constants.hpp"
#include "app/shell_resources.hpp"
#include "providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp"

namespace tav::app {
namespace {

QIcon load_icon(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    QIcon icon(path);
    // A file that exists but decodes to nothing counts as missing.
    return icon.availableSizes().isEmpty() && icon.pixmap(32, 32).isNull() ? QIcon() : icon;
}

}  // namespace

const std::vector<std::string>& supported_forex_account_currencies() {
    static const std::vector<std::string> currencies(ACCOUNT_CURRENCY_CHOICES.begin(), ACCOUNT_CURRENCY_CHOICES.end());
    return currencies;
}

std::vector<std::string> canonical_supported_forex_symbols(const std::filesystem::path& config_folder) {
    // Only the cached list is read here: the shell never refreshes the catalogue.
    const providers::dukascopy::DukascopyForexCatalog catalog(
        config_folder / std::string(providers::dukascopy::DUKASCOPY_FOREX_CATALOG_FILE));
    return catalog.symbols();
}

void apply_app_icon(QWidget& window) {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        window.setWindowIcon(icon);
    }
}

bool install_application_icon() {
    QIcon icon = load_icon(find_app_asset(APP_ICON_ICO_PATH));
    if (icon.isNull()) {
        icon = load_icon(find_app_asset(APP_ICON_PATH));
    }
    if (icon.isNull()) {
        return false;
    }
    QApplication::setWindowIcon(icon);
    return true;
}

QPixmap drawn_splash_pixmap() {
    QPixmap pixmap(760, 440);
    pixmap.fill(QColor("#050914"));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const QString logo_path = find_app_asset(APP_LOGO_PATH); !logo_path.isEmpty()) {
        const QPixmap logo(logo_path);
        if (!logo.isNull()) {
            painter.drawPixmap(115, 80, logo.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    QFont title("Segoe UI", 38);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor("#F7FBFF"));
    painter.drawText(QRect(270, 93, 390, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TAVRELLO"));
    QFont tagline("Segoe UI", 12);
    tagline.setWeight(QFont::Medium);
    painter.setFont(tagline);
    painter.setPen(QColor("#B8C4D6"));
    painter.drawText(QRect(270, 166, 390, 28), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("HISTORICAL MARKET REPLAY & TRADING SIMULATOR"));
    QFont loading("Segoe UI", 15);
    loading.setWeight(QFont::Medium);
    painter.setFont(loading);
    painter.setPen(QColor("#DDE7F5"));
    painter.drawText(QRect(0, 278, 760, 32), Qt::AlignCenter, QStringLiteral("Loading Tavrello\u2026"));
    painter.setPen(QPen(QColor("#1688D4"), 1));
    painter.drawLine(235, 360, 525, 360);
    painter.end();
    return pixmap;
}

std::unique_ptr<QSplashScreen> create_startup_splash() {
    QPixmap pixmap;
    if (const QString path = find_app_asset(APP_SPLASH_PATH); !path.isEmpty()) {
        pixmap.load(path);
    }
    if (pixmap.isNull()) {
        pixmap = drawn_splash_pixmap();
    }
    auto splash = std::make_unique<QSplashScreen>(pixmap, Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    apply_app_icon(*splash);
    return splash;
}

}  // namespace tav::app
