// The scripted RTMP server of the connection tests (scripted_rtmp_server.py beside this header, Python's
// standard library): started once per suite on 127.0.0.1, it runs a script of messages to expect and to
// send for each connection it accepts and logs every message it received. `script` sets the lines the
// next connection accepted runs; `signal` creates the file a "WAITFILE" line waits for; `log` reads what
// connection N logged. Never an outside address. Header-only.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/python_server.h"

namespace rtmptest {

class ScriptedRtmpServer {
 public:
  // One logged line: "MSG" lines carry a message, the others (CONNECTED, END, EOF, TIMEOUT, CLOSED) only
  // their word.
  struct Entry {
    std::string word;
    int type = -1;
    uint32_t streamId = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> payload;
  };

  ScriptedRtmpServer() {
    char pattern[] = "/tmp/scripted_rtmp_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~ScriptedRtmpServer() {
    stop();
    const std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
  }
  ScriptedRtmpServer(const ScriptedRtmpServer&) = delete;
  ScriptedRtmpServer& operator=(const ScriptedRtmpServer&) = delete;

  bool start(std::string* error) {
    port_ = tarro::testing::startPythonServer(
        {tarro::testing::testSourcePath("net/rtmp/scripted_rtmp_server.py"), dir_}, &pid_);
    return port_ > 0 || fail(error, "the scripted server did not start (python3)");
  }
  void stop() { tarro::testing::stopPythonServer(&pid_); }

  int port() const { return port_; }
  // The script of the next connection; answers its number (connections count from 1).
  // A test that opens several connections lets each be accepted (logged "CONNECTED") before the next.
  int script(const std::vector<std::string>& lines) {
    const std::string name = dir_ + "/script." + std::to_string(++connections_);
    {
      std::ofstream out(name + ".tmp");
      for (const std::string& l : lines) out << l << "\n";
    }
    std::rename((name + ".tmp").c_str(), name.c_str());
    return connections_;
  }
  void signal(const std::string& name) { std::ofstream(dir_ + "/" + name).close(); }

  std::vector<Entry> log(int connection) const {
    std::vector<Entry> out;
    std::ifstream in(dir_ + "/log." + std::to_string(connection));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      Entry e;
      words >> e.word;
      if (e.word == "MSG") {
        std::string hex;
        words >> e.type >> e.streamId >> e.timestamp >> hex;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
          e.payload.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
      out.push_back(std::move(e));
    }
    return out;
  }
  // Whether connection N logged the word ("END", "EOF", ...).
  bool logged(int connection, const std::string& word) const {
    for (const Entry& e : log(connection))
      if (e.word == word) return true;
    return false;
  }
  // The messages of one type that connection N received, in order.
  std::vector<Entry> messages(int connection, int type) const {
    std::vector<Entry> out;
    for (Entry& e : log(connection))
      if (e.word == "MSG" && e.type == type) out.push_back(std::move(e));
    return out;
  }

  // A SEND line.
  static std::string send(int type, uint32_t streamId, const std::vector<uint8_t>& payload,
                          uint32_t timestamp = 0) {
    static const char* digits = "0123456789abcdef";
    std::string line = "SEND " + std::to_string(type) + " " + std::to_string(streamId) + " " +
                       std::to_string(timestamp) + " ";
    for (uint8_t b : payload) {
      line += digits[b >> 4];
      line += digits[b & 15];
    }
    return line;
  }
  // A user control event with its 4-byte value and, when given, a second one.
  static std::string userControl(uint16_t event, uint32_t value, int64_t second = -1) {
    std::vector<uint8_t> p = {uint8_t(event >> 8),  uint8_t(event),      uint8_t(value >> 24),
                              uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    if (second >= 0) {
      const auto s = uint32_t(second);
      p.insert(p.end(), {uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)});
    }
    return send(4, 0, p);
  }

 private:
  static bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
  }

  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int connections_ = 0;
};

// A test suite over the scripted server: started once for the suite, stopped after it; a fixture derived
// from it (over its own test base) checks `started_` in its SetUp.
template <class Base>
class ScriptedServerSuite : public Base {
 protected:
  static void SetUpTestSuite() {
    server_ = new ScriptedRtmpServer();
    started_ = server_->start(&error_);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static inline ScriptedRtmpServer* server_ = nullptr;
  static inline bool started_ = false;
  static inline std::string error_;
};

}  // namespace rtmptest
