// The alerts through which the player debugger asks the user for a debugging tool: the host prompt
// (`AlertController`), the wait for the tool's connection on a local port with its count-down
// (`RemoteDebuggingAlert`), and the two failure notices (`ListenErrorAlert`, `NotConnectedErrorAlert`).
// Each runs the current run loop in short slices until the user or a timer ends it, so the caller simply
// waits for the result; headless, the alert policy answers them and the count-down runs on the clock.
#pragma once

#include <optional>
#include <string>

#include "platform/host/net/listening_socket.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/alert.h"

namespace ios {

class AlertController {
 public:
  // The entered host, or none after "Cancel".
  std::optional<std::string> getIPAddress();
  void alertViewDidDismiss(const host::ui::AlertView& alert, int buttonIndex);
  int buttonState() const { return buttonState_; }
  void setButtonState(int state) { buttonState_ = state; }

 private:
  int buttonState_ = 0;  // 0 up, 1 "OK", 2 "Cancel"
  std::string text_;
};

class RemoteDebuggingAlert {
 public:
  static constexpr int kDefaultPort = 7936;
  static constexpr int kWaitSeconds = 60;

  // Port 0 listens on the default port.
  RemoteDebuggingAlert(std::string host, long port);
  ~RemoteDebuggingAlert();
  RemoteDebuggingAlert(const RemoteDebuggingAlert&) = delete;
  RemoteDebuggingAlert& operator=(const RemoteDebuggingAlert&) = delete;

  // The accepted connection's descriptor, or -1 (nothing listens, the user cancelled, or time ran out).
  int acceptConnectionOrTimeOut();

  long port() const { return port_; }
  long timeOut() const { return timeOut_; }

 private:
  void createSocket();
  void showProgressAlert();
  std::string progressText() const;
  void moveProgressBar();
  void stopTimer();

  std::string host_;
  long port_;
  long timeOut_ = kWaitSeconds;
  host::TimerId timer_ = 0;
  bool buttonClicked_ = false;
  host::net::ListeningSocket socket_;
  int acceptSocket_ = -1;
  std::optional<host::ui::AlertView> alert_;
};

class ListenErrorAlert {
 public:
  void showListenErrorAlert(long port);

 private:
  bool contButtonClicked_ = false;
};

class NotConnectedErrorAlert {
 public:
  void showNotConnectedAlert();

 private:
  bool ncButtonClicked_ = false;
};

}  // namespace ios
