// The GUI thread's heartbeat while an update check waits on a slow server.
// A loopback server (on the same event loop) holds its answer for the given
// time; a 10 ms heartbeat timer measures how late it fires while the check
// is in flight. The figure is the worst lateness, in milliseconds, as the
// counter "max_heartbeat_late_ms" (the goal: under 50 ms with a 10 s server).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "../support/BenchApplication.hpp"
#include "app/UpdateChecker.hpp"
#include "core/Json.hpp"

namespace {

QApplication& update_check_bench_application() { return tav::bench::application(); }

QByteArray manifest_response() {
    const auto body = tav::core::dump_json(tav::core::Json{{"schema_version", 1},
                                                           {"product", "Tavrello"},
                                                           {"version", "1.0.10"},
                                                           {"download_url", "https://tavrello.example/download"},
                                                           {"download_available", true}});
    return QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: ") +
           QByteArray::number(static_cast<qsizetype>(body.size())) + "\r\n\r\n" + QByteArray::fromStdString(body);
}

void BM_HeartbeatDuringSlowUpdateCheck(benchmark::State& state) {
    (void)update_check_bench_application();
    const int hold_ms = static_cast<int>(state.range(0));
    double worst_late_ms = 0;
    for (auto _ : state) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, hold_ms] {
            QPointer<QTcpSocket> socket = server.nextPendingConnection();
            QTimer::singleShot(hold_ms, Qt::PreciseTimer, &server, [socket] {
                if (socket) {
                    socket->write(manifest_response());
                    socket->disconnectFromHost();
                }
            });
        });
        tav::app::NetworkUpdateChecker::Options options;
        options.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/releases/latest.json").arg(server.serverPort()));
        options.approved_host = "tavrello.example";
        options.installed_version = "1.0.1";
        options.timeout = std::chrono::milliseconds(hold_ms + 5000);
        tav::app::NetworkUpdateChecker checker(options, nullptr);
        QEventLoop loop;
        QObject::connect(&checker, &tav::app::UpdateChecker::finished, &loop, &QEventLoop::quit);

        QElapsedTimer clock;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        qint64 previous = 0;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst_late_ms = std::max(worst_late_ms, static_cast<double>(now - previous - 10));
            previous = now;
        });
        clock.start();
        heartbeat.start(10);
        checker.start();
        loop.exec();
        heartbeat.stop();
    }
    state.counters["max_heartbeat_late_ms"] = worst_late_ms;
}
BENCHMARK(BM_HeartbeatDuringSlowUpdateCheck)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
