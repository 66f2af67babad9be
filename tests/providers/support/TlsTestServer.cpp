// providers/support/TlsTestServer.cpp
#include "providers/support/TlsTestServer.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace tav::providers::testing {

namespace {

struct Certificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Certificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A self-signed P-256 certificate for 127.0.0.1, valid for a day.
void make_certificate(Certificate& c) {
    c.key = EVP_EC_gen("P-256");
    check(c.key != nullptr, "key");
    c.cert = X509_new();
    check(c.cert != nullptr, "certificate");
    X509_set_version(c.cert, 2);
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(c.cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(c.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.cert), 24 * 3600);
    X509_set_pubkey(c.cert, c.key);
    X509_NAME* name = X509_get_subject_name(c.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(c.cert, name);
    add_extension(c.cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(c.cert, NID_subject_alt_name, "IP:127.0.0.1");
    check(X509_sign(c.cert, c.key, EVP_sha256()) > 0, "signature");
}

}  // namespace

TlsTestServer::TlsTestServer() {
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("tav-tls-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder_);
    ca_file_ = (folder_ / "ca.pem").string();

    Certificate c;
    make_certificate(c);
    FILE* out = std::fopen(ca_file_.c_str(), "w");
    check(out != nullptr && PEM_write_X509(out, c.cert) == 1, "PEM file");
    std::fclose(out);

    server_ = std::make_unique<httplib::SSLServer>(c.cert, c.key);
    check(server_->is_valid(), "server context");
    server_->set_keep_alive_max_count(100'000);
    server_->set_tcp_nodelay(true);
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(mutex_);
        log_.push_back({req.method, req.path, req.headers, req.remote_port, std::chrono::steady_clock::now()});
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

TlsTestServer::~TlsTestServer() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void TlsTestServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    check(port_ > 0, "bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The socket already listens; waiting for the accept loop makes stop() certain to end it.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TlsTestServer::stop() {
    stopping_ = true;
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string TlsTestServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<LoggedRequest> TlsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

DatafeedTestServer::DatafeedTestServer() {
    routes().Get(R"(/datafeed/([A-Z0-9.\-]+)/(\d{4})/(\d{2})/(\d{2})/(\d{2})h_ticks\.bi5)",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     const std::string key = req.matches[1].str() + "/" + req.matches[2].str() + "/" +
                                             req.matches[3].str() + "/" + req.matches[4].str() + "/" +
                                             req.matches[5].str();
                     ScriptedAnswer answer{404, "", 0, false};
                     {
                         std::lock_guard lock(script_mutex_);
                         auto found = scripts_.find(key);
                         const std::size_t attempt = attempts_[key]++;
                         if (found != scripts_.end() && !found->second.empty()) {
                             answer = found->second[std::min(attempt, found->second.size() - 1)];
                         }
                     }
                     if (answer.delay_ms > 0) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(answer.delay_ms));
                     }
                     while (answer.hang && !stopping()) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     }
                     res.status = answer.status;
                     if (answer.close_connection) {
                         res.set_header("Connection", "close");
                     }
                     if (answer.declared_bytes > 0) {
                         res.set_content_provider(
                             answer.declared_bytes, "application/octet-stream",
                             [this](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                 const std::string zeros(std::min<std::size_t>(length, 64 * 1024), '\0');
                                 return !stopping() && sink.write(zeros.data(), zeros.size());
                             });
                     } else if (answer.trickle_ms > 0) {
                         res.set_chunked_content_provider(
                             "application/octet-stream",
                             [this, body = answer.body, pause = answer.trickle_ms](std::size_t sent,
                                                                                   httplib::DataSink& sink) {
                                 if (stopping() || sent >= body.size()) {
                                     sink.done();
                                     return true;
                                 }
                                 std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                                 return sink.write(body.data() + sent, 1);
                             });
                     } else {
                         res.set_content(answer.body, "application/octet-stream");
                     }
                 });
}

void DatafeedTestServer::script(const std::string& symbol, const std::string& hour,
                                std::vector<ScriptedAnswer> answers) {
    std::lock_guard lock(script_mutex_);
    scripts_[symbol + "/" + hour] = std::move(answers);
}

std::string DatafeedTestServer::url(const std::string& symbol, const std::string& hour) const {
    return base_url() + "/datafeed/" + symbol + "/" + hour + "h_ticks.bi5";
}

}  // namespace tav::providers::testing
