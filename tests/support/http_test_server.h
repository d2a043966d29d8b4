// A scripted HTTP(S) server on 127.0.0.1 that a test starts (http_test_server.py, Python's standard
// library): a route table of status, headers, body chunks, delays, stalls, early closes and Basic
// challenges, and the log of every request it received. Never an outside address. Header-only.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/python_server.h"

namespace tarro::testing {

class HttpTestServer {
 public:
  // A route, built by chained setters: Route().status(302).header("Location", "/b").chunk("moved").
  struct Route {
    Route& status(int s) {
      status_ = s;
      return *this;
    }
    // "{port}" in the value is sent as the server's port.
    Route& header(std::string name, std::string value) {
      headers_.emplace_back(std::move(name), std::move(value));
      return *this;
    }
    Route& chunk(std::string bytes) {
      chunks_.push_back(std::move(bytes));
      return *this;
    }
    // Further bytes of 'x'.
    Route& bodySize(size_t n) {
      bodySize_ = n;
      return *this;
    }
    // Before each chunk.
    Route& delayMs(int ms) {
      delayMs_ = ms;
      return *this;
    }
    // After the headers.
    Route& stallMs(int ms) {
      stallMs_ = ms;
      return *this;
    }
    // The Content-Length sent: "auto", "none" (the connection closes at the end) or a number.
    Route& length(std::string l) {
      length_ = std::move(l);
      return *this;
    }
    // Close after this many body bytes.
    Route& closeAfter(long n) {
      closeAfter_ = n;
      return *this;
    }
    // A Basic challenge unless they are sent.
    Route& basicAuth(std::string user, std::string password) {
      user_ = std::move(user);
      password_ = std::move(password);
      return *this;
    }

    int status_ = 200;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::vector<std::string> chunks_;
    size_t bodySize_ = 0;
    int delayMs_ = 0;
    int stallMs_ = 0;
    std::string length_ = "auto";
    long closeAfter_ = -1;
    std::string user_, password_;
  };
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first value of the header (case-insensitive), or null.
    const std::string* header(const std::string& name) const {
      for (const auto& [n, v] : headers) {
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return &v;
      }
      return nullptr;
    }
    int count(const std::string& name) const {
      int n = 0;
      for (const auto& h : headers) n += strcasecmp(h.first.c_str(), name.c_str()) == 0;
      return n;
    }
  };

  HttpTestServer() {
    char pattern[] = "/tmp/http_test_server_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~HttpTestServer() {
    stop();
    std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
  }
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  void route(const std::string& path, Route route) { routes_[path] = std::move(route); }

  // Starts the server with the routes given so far; with `certificate` and `key` (PEM files) it speaks TLS.
  bool start(const std::string& certificate = "", const std::string& key = "") {
    stop();
    const std::string routesPath = dir_ + "/routes";
    {
      std::ofstream out(routesPath);
      for (const auto& [path, r] : routes_) {
        out << "ROUTE " << path << "\nSTATUS " << r.status_ << "\n";
        for (const auto& [n, v] : r.headers_) out << "HEADER " << n << ": " << v << "\n";
        for (const std::string& c : r.chunks_) out << "CHUNK " << hex(c) << "\n";
        if (r.bodySize_) out << "BODYSIZE " << r.bodySize_ << "\n";
        if (r.delayMs_) out << "DELAY " << r.delayMs_ << "\n";
        if (r.stallMs_) out << "STALL " << r.stallMs_ << "\n";
        out << "LENGTH " << r.length_ << "\n";
        if (r.closeAfter_ >= 0) out << "CLOSEAFTER " << r.closeAfter_ << "\n";
        if (!r.user_.empty()) out << "AUTH " << r.user_ << " " << r.password_ << "\n";
        out << "END\n";
      }
    }
    logPath_ = dir_ + "/log";
    std::ofstream(logPath_).close();
    std::vector<std::string> args = {scriptPath(), routesPath, logPath_};
    if (!certificate.empty()) {
      args.push_back(certificate);
      args.push_back(key);
    }
    port_ = startPythonServer(std::move(args), &pid_);
    return port_ > 0;
  }

  void stop() { stopPythonServer(&pid_); }

  // The test CA and the leaf certificates of make_test_certificates.py, written into `dir`.
  static bool makeCertificates(const std::string& dir) {
    const std::string command = "python3 '" + supportPath("make_test_certificates.py") + "' '" + dir + "'";
    return std::system(command.c_str()) == 0;
  }

  int port() const { return port_; }
  std::string url(const std::string& path, bool tls = false) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::string& directory() const { return dir_; }

  std::vector<Request> requests() const {
    std::vector<Request> out;
    std::ifstream in(logPath_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("REQUEST ", 0) == 0) {
        Request r;
        const std::string rest = line.substr(8);
        const size_t space = rest.find(' ');
        r.method = rest.substr(0, space);
        r.target = space == std::string::npos ? "" : rest.substr(space + 1);
        out.push_back(std::move(r));
      } else if (line.rfind("H ", 0) == 0 && !out.empty()) {
        const size_t colon = line.find(": ", 2);
        out.back().headers.emplace_back(line.substr(2, colon - 2),
                                        colon == std::string::npos ? "" : line.substr(colon + 2));
      } else if (line.rfind("B ", 0) == 0 && !out.empty()) {
        out.back().body = unhex(line.substr(2));
      }
    }
    return out;
  }

 private:
  // Beside this header.
  static std::string supportPath(const char* name) { return testSourcePath(std::string("support/") + name); }
  static std::string scriptPath() { return supportPath("http_test_server.py"); }
  static std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }
  static std::string unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
      out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
  }

  std::map<std::string, Route> routes_;
  std::string dir_;
  std::string logPath_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tarro::testing
