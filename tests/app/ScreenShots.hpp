// Pictures of the screen for the record: with TAV_WORKSPACE_SHOTS naming a
// folder (under a real display and window manager; offscreen the screen is
// blank), the window at 1920 x 1080 and at 1280 x 720 in the application's
// look. Without it nothing happens.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "app/app_style.hpp"

namespace tav::app {

inline void save_screen_shots(QWidget& window, const std::string& name) {
    const char* folder = std::getenv("TAV_WORKSPACE_SHOTS");
    QScreen* screen = QGuiApplication::primaryScreen();
    if (folder == nullptr || screen == nullptr) return;
    const QSize before = window.size();
    qApp->setStyleSheet(app_style());
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
        window.showNormal();
        window.setGeometry(QRect(QPoint(0, 0), size));
        QTest::qWait(400);
        screen->grabWindow(0).save(QStringLiteral("%1/%2_%3x%4.png")
                                       .arg(QString::fromUtf8(folder), QString::fromStdString(name))
                                       .arg(size.width())
                                       .arg(size.height()));
    }
    window.resize(before);
    qApp->setStyleSheet(QString());
    QApplication::processEvents();
}

}  // namespace tav::app
