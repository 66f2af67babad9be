// providers/support/TlsTestServer.hpp
//
// Loopback HTTPS servers for the providers tests. A certificate for IP
// 127.0.0.1 is made at start-up through the OpenSSL API and written to a
// temporary PEM file that clients take as their only trusted authority, so
// certificate checking stays on. Every request is logged with its path,
// headers, client port (to see connection reuse) and arrival time.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tav::providers::testing {

struct LoggedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    int client_port = 0;
    std::chrono::steady_clock::time_point arrived;
};

class TlsTestServer {
public:
    TlsTestServer();
    virtual ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    //! Add routes before `start()`.
    [[nodiscard]] httplib::Server& routes() { return *server_; }
    void start();
    void stop();

    [[nodiscard]] int port() const noexcept { return port_; }
    //! "https://127.0.0.1:<port>"
    [[nodiscard]] std::string base_url() const;
    //! The PEM file of the server's certificate, for the client's CA option.
    [[nodiscard]] const std::string& ca_file() const noexcept { return ca_file_; }
    [[nodiscard]] std::vector<LoggedRequest> requests() const;
    //! Set once stop() begins: handlers that hold a request (a hung or trickling
    //! answer) let it go, so the server can end.
    [[nodiscard]] bool stopping() const noexcept { return stopping_.load(); }

private:
    std::filesystem::path folder_;
    std::string ca_file_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<LoggedRequest> log_;
    std::atomic<bool> stopping_{false};
};

//! One scripted answer of the datafeed fake.
struct ScriptedAnswer {
    int status = 200;
    std::string body;
    int delay_ms = 0;
    bool close_connection = false;
    //! Never answers: the request is held until the server stops.
    bool hang = false;
    //! Sends the head at once, then `body` one byte every this many milliseconds.
    int trickle_ms = 0;
    //! Announces a body this long and sends zeros while the client reads, in place of `body`.
    std::size_t declared_bytes = 0;

    [[nodiscard]] static ScriptedAnswer hanging() {
        ScriptedAnswer answer;
        answer.hang = true;
        return answer;
    }
    [[nodiscard]] static ScriptedAnswer trickling(std::string body, int pause_ms) {
        ScriptedAnswer answer;
        answer.body = std::move(body);
        answer.trickle_ms = pause_ms;
        return answer;
    }
    [[nodiscard]] static ScriptedAnswer announcing(std::size_t bytes) {
        ScriptedAnswer answer;
        answer.declared_bytes = bytes;
        return answer;
    }
};

//! Serves "/datafeed/<SYMBOL>/<yyyy>/<mm>/<dd>/<hh>h_ticks.bi5": each
//! (symbol, hour) answers attempt n with the n-th scripted answer (the last
//! one repeats); an hour without a script answers 404.
class DatafeedTestServer : public TlsTestServer {
public:
    DatafeedTestServer();
    //! `hour` is the path's "yyyy/mm/dd/hh" as the client sends it.
    void script(const std::string& symbol, const std::string& hour, std::vector<ScriptedAnswer> answers);
    //! "<base>/datafeed/<symbol>/<hour>h_ticks.bi5"
    [[nodiscard]] std::string url(const std::string& symbol, const std::string& hour) const;

private:
    std::mutex script_mutex_;
    std::map<std::string, std::vector<ScriptedAnswer>> scripts_;
    std::map<std::string, std::size_t> attempts_;
};

}  // namespace tav::providers::testing
