// nginx with Debian's RTMP module (libnginx-mod-rtmp) as a real RTMP server on 127.0.0.1, started by a test
// suite once: "daemon off; master_process off;", its configuration, pid file and error log in a temporary
// folder, one live application and one "vod" playing the recordings of its folder, chunk size 4096, a ping
// every second with a one-second ping time-out. `start` waits until the port accepts; `stop` sends SIGQUIT,
// then SIGKILL, and waits for the process. Never an outside address. TLS fronts of the RTMP listener (nginx's
// stream module, libnginx-mod-stream), each with its certificate, are added before `start`, and so is a plain
// HTTP listener with the test's locations (its root the temporary folder). Header-only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/net/stream_socket.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/python_server.h"

extern char** environ;

namespace tarro::testing {

class NginxRtmpServer {
 public:
  static constexpr const char* kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
  static constexpr const char* kStreamModule = "/usr/lib/nginx/modules/ngx_stream_module.so";

  NginxRtmpServer() {
    char pattern[] = "/tmp/nginx_rtmp_XXXXXX";
    dir_ = mkdtemp(pattern);
    mkdir(vodFolder().c_str(), 0700);
  }
  ~NginxRtmpServer() {
    stop();
    const std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
  }
  NginxRtmpServer(const NginxRtmpServer&) = delete;
  NginxRtmpServer& operator=(const NginxRtmpServer&) = delete;

  // A TLS listener (its port answered, 0 when none is free) whose plain side is the RTMP listener.
  int addTlsFront(const std::string& certificate, const std::string& key) {
    support::LoopbackListener probe;
    if (probe.port() == 0) return 0;
    fronts_.push_back({probe.port(), certificate, key});
    return probe.port();
  }

  // A plain HTTP listener (its port answered, 0 when none is free) serving `locations` (nginx location
  // blocks) with the temporary folder as its root.
  int addHttpServer(const std::string& locations) {
    support::LoopbackListener probe;
    if (probe.port() == 0) return 0;
    httpPort_ = probe.port();
    httpLocations_ = locations;
    return httpPort_;
  }
  // A TLS listener (its port answered, 0 when none is free) serving the HTTP listener's locations with
  // this certificate.
  int addHttpsServer(const std::string& certificate, const std::string& key) {
    support::LoopbackListener probe;
    if (probe.port() == 0) return 0;
    httpsServers_.push_back({probe.port(), certificate, key});
    return probe.port();
  }
  const std::string& folder() const { return dir_; }
  // The folder of the recordings the application "vod" plays (made with the server).
  std::string vodFolder() const { return dir_ + "/vod"; }

  // False with the reason in *error when nginx or the module is missing or the server does not come up.
  bool start(std::string* error) {
    const std::string binary = findBinary();
    if (binary.empty()) return fail(error, "nginx is not installed (Debian package nginx)");
    if (access(kModule, R_OK) != 0)
      return fail(error, "the RTMP module is not installed (libnginx-mod-rtmp)");
    {
      support::LoopbackListener probe;
      port_ = probe.port();
    }
    if (port_ == 0) return fail(error, "no free port");
    if (!fronts_.empty() && access(kStreamModule, R_OK) != 0)
      return fail(error, "the stream module is not installed (libnginx-mod-stream)");
    {
      std::ofstream conf(dir_ + "/nginx.conf");
      if (!fronts_.empty()) conf << "load_module " << kStreamModule << ";\n";
      conf << "load_module " << kModule << ";\n"
           << "daemon off;\nmaster_process off;\n"
           << "pid " << dir_ << "/nginx.pid;\n"
           << "error_log " << dir_ << "/error.log info;\n"
           << "events { worker_connections 64; }\n"
           << "rtmp { server { listen 127.0.0.1:" << port_
           << "; chunk_size 4096; ping 1s; ping_timeout 1s; application live { live on; } application vod { "
              "play "
           << vodFolder() << "; } } }\n";
      if (httpPort_ != 0) {
        conf << "http { access_log off; server { listen 127.0.0.1:" << httpPort_ << "; root " << dir_ << "; "
             << httpLocations_ << " }\n";
        for (const TlsFront& f : httpsServers_) {
          conf << "server { listen 127.0.0.1:" << f.port << " ssl; ssl_certificate " << f.certificate
               << "; ssl_certificate_key " << f.key << "; root " << dir_ << "; " << httpLocations_ << " }\n";
        }
        conf << "}\n";
      }
      if (!fronts_.empty()) {
        conf << "stream {\n";
        for (const TlsFront& f : fronts_) {
          conf << "server { listen 127.0.0.1:" << f.port << " ssl; ssl_certificate " << f.certificate
               << "; ssl_certificate_key " << f.key << "; proxy_pass 127.0.0.1:" << port_ << "; }\n";
        }
        conf << "}\n";
      }
    }
    std::vector<std::string> args = {
        binary, "-p", dir_, "-c", dir_ + "/nginx.conf", "-e", dir_ + "/error.log"};
    std::vector<char*> argv = spawnArguments(args);
    // Its output goes to the error log, so a test that dies never leaves the server holding the test's
    // output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/output.log").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return fail(error, "nginx did not start");
    }
    for (int i = 0; i < 500; i++) {
      host::net::StreamSocket probe;
      std::string refused;
      if (probe.open("127.0.0.1", port_, 200, &refused)) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return fail(error, "nginx ended: " + errorLog());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fail(error, "nginx does not accept on its port: " + errorLog());
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGQUIT);
    int status = 0;
    for (int i = 0; i < 300; i++) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int port() const { return port_; }
  std::string errorLog() const {
    std::ifstream in(dir_ + "/error.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  static bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }
  static std::string findBinary() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
      if (access(path, X_OK) == 0) return path;
    }
    return "";
  }

  struct TlsFront {
    int port;
    std::string certificate;
    std::string key;
  };
  std::vector<TlsFront> fronts_;
  std::vector<TlsFront> httpsServers_;
  int httpPort_ = 0;
  std::string httpLocations_;
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tarro::testing
