// Certificates a test makes and a TLS server on 127.0.0.1 that presents one
// of them. The CA is made once per test program and named by SSL_CERT_FILE
// before the first secure link is checked, so the engine trusts it alone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::sitemodel::testing {

enum class TestCertificate {
  Valid,         // for 127.0.0.1 and localhost, signed by the test CA
  Expired,       // the same, but its time ended yesterday
  EndsTomorrow,  // the same, valid for one more day
  OtherHost,     // for other.example.test only
  SelfSigned,    // for 127.0.0.1, signed by itself
};

// Makes the CA (first call) and points SSL_CERT_FILE at it.
void TrustTestCertificateAuthority();

class TestTlsServer {
 public:
  enum class Behaviour {
    Answer,            // handshake, read the request, send the handler's answer
    CloseInHandshake,  // read the client's first bytes and close
    SilentHandshake,   // take the connection and say nothing until stopped
  };
  // Answers the request head with the bytes to send back.
  using Handler = std::function<std::string(const std::string& request)>;

  TestTlsServer(TestCertificate certificate, Handler handler, Behaviour behaviour = Behaviour::Answer);
  ~TestTlsServer();
  TestTlsServer(const TestTlsServer&) = delete;
  TestTlsServer& operator=(const TestTlsServer&) = delete;

  uint16_t port() const { return port_; }
  // "https://127.0.0.1:<port>" + target
  std::string Url(const std::string& target) const;
  std::vector<std::string> Requests() const;

 private:
  void Serve();
  void ServeOne(int connection);

  Handler handler_;
  Behaviour behaviour_;
  void* context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace corvane::sitemodel::testing
