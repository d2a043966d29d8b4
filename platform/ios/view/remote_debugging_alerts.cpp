#include "platform/ios/view/remote_debugging_alerts.h"

#include <cstdio>

namespace ios {

namespace {

constexpr int64_t kSecond = 1000000000;

// Runs the current run loop in slices until `done`; an alert that no one will answer ends the wait at once.
template <typename Done>
void runUntil(int answer, int64_t slice, Done done) {
  if (answer < 0) return;
  host::RunLoop& loop = host::RunLoop::current();
  while (!done()) loop.runFor(slice);
}

}  // namespace

std::optional<std::string> AlertController::getIPAddress() {
  host::ui::AlertView alert("Vexil Debugger", "\n\n",
                            [this](const host::ui::AlertView& a, int button) {
                              text_ = a.textFieldText();
                              alertViewDidDismiss(a, button);
                            },
                            "Cancel", {"OK"});
  alert.setTextInput("IP Address or Hostname");
  buttonState_ = 0;
  int answer = alert.show();
  runUntil(answer, kSecond / 2, [this] { return buttonState_ != 0; });
  if (buttonState_ != 1) return std::nullopt;
  return text_;
}

void AlertController::alertViewDidDismiss(const host::ui::AlertView&, int buttonIndex) {
  buttonState_ = buttonIndex == 0 ? 2 : 1;
}

RemoteDebuggingAlert::RemoteDebuggingAlert(std::string host, long port)
    : host_(std::move(host)), port_(port == 0 ? kDefaultPort : port) {}

RemoteDebuggingAlert::~RemoteDebuggingAlert() {
  stopTimer();
  if (alert_) alert_->dismiss();
}

int RemoteDebuggingAlert::acceptConnectionOrTimeOut() {
  createSocket();
  if (!socket_.isOpen()) {
    ListenErrorAlert().showListenErrorAlert(port_);
    return -1;
  }
  showProgressAlert();
  if (timeOut_ <= 0 && acceptSocket_ < 0) NotConnectedErrorAlert().showNotConnectedAlert();
  socket_.close();
  return acceptSocket_;
}

void RemoteDebuggingAlert::createSocket() {
  if (port_ < 0 || port_ > 65535 || !socket_.open(host_, static_cast<int>(port_))) socket_.close();
}

std::string RemoteDebuggingAlert::progressText() const {
  char text[160];
  std::snprintf(
      text, sizeof text,
      "The TARRO application is waiting for the debugger to make a connection. This may take upto %ld "
      "seconds.",
      timeOut_);
  return text;
}

void RemoteDebuggingAlert::showProgressAlert() {
  alert_.emplace(
      "Quarnel TARRO: Waiting for Connection", progressText(),
      [this](const host::ui::AlertView&, int) {
        buttonClicked_ = true;
        stopTimer();
      },
      "Cancel");
  // The count-down ends the alert; only a user's tap cancels it.
  alert_->setEndsByItself(true);
  alert_->show();
  host::RunLoop& loop = host::RunLoop::current();
  timer_ = loop.addPeriodicTimer(host::Period::seconds(1), [this] { moveProgressBar(); });
  while (!buttonClicked_ && timer_) loop.runFor(kSecond);
  stopTimer();
  alert_->dismiss();
  alert_.reset();
}

void RemoteDebuggingAlert::moveProgressBar() {
  long before = timeOut_--;
  if (before < 2) {
    alert_->dismiss();
    stopTimer();
    socket_.close();
    return;
  }
  if (!socket_.isOpen()) {
    alert_->dismiss();
    stopTimer();
    return;
  }
  int accepted = socket_.acceptConnection();
  if (accepted < 0) return;
  acceptSocket_ = accepted;
  alert_->dismiss();
  stopTimer();
  socket_.close();
}

void RemoteDebuggingAlert::stopTimer() {
  if (timer_) host::RunLoop::current().cancelTimer(timer_);
  timer_ = 0;
}

void ListenErrorAlert::showListenErrorAlert(long port) {
  char message[160];
  std::snprintf(message, sizeof message,
                "The TARRO application was unable to listen on the port %ld. Please use another port.", port);
  host::ui::AlertView alert("Quarnel TARRO: Listening for Port.", message,
                            [this](const host::ui::AlertView&, int) { contButtonClicked_ = true; }, "",
                            {"Continue"});
  runUntil(alert.show(), kSecond, [this] { return contButtonClicked_; });
}

void NotConnectedErrorAlert::showNotConnectedAlert() {
  host::ui::AlertView alert("Quarnel TARRO", "Unable to connect to the debugger.",
                            [this](const host::ui::AlertView&, int) { ncButtonClicked_ = true; }, "",
                            {"Continue"});
  runUntil(alert.show(), kSecond, [this] { return ncButtonClicked_; });
}

}  // namespace ios
