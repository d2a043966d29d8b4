// StageHooks: the platform half of the script Stage of the platform player: the display state, the
// full-screen source rectangle and size, the orientation (forwarded to the stage's View and its client), the
// GPU mode and whether full screen is allowed. A worker's stage answers as a stage that cannot change its
// display: every display-state change raises 3200, the orientation is "default" and fixed, and there is no
// list of supported orientations.
//
// `CTComponentFactory` is the platform player's component factory: it makes these hooks for each window's
// stage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/player/player_parts.h"
#include "player/core/player/stage_services.h"

namespace coreplayer {
class View;
}

namespace ios {

class CTPlayer;

class StageHooks : public coreplayer::PlatformStageServices {
 public:
  // Orientation modes of the full-screen size: 0 the view's size as it is, 1 the smaller side as the width
  // (portrait), 2 the larger side as the width (landscape).
  static void fullScreenSizeFor(int32_t width, int32_t height, int32_t mode, uint32_t* outWidth,
                                uint32_t* outHeight);
  // The application's aspect ratio as an orientation mode.
  static int32_t orientationMode();

  StageHooks(coreplayer::DisplayListPart* window, korvex::Toplevel* toplevel, CTPlayer* player, bool worker);
  // A script worker's stage, on the worker's player.
  StageHooks(coreplayer::DisplayListPart* window, korvex::Toplevel* toplevel, coreplayer::CorePlayer* worker);

  bool isWorker() const { return worker_; }
  int32_t displayState() const override;
  int32_t setDisplayState(int32_t state) override;
  void setFullScreenSourceRect(const coreplayer::SRECT* rect) override;
  bool fullScreenSize(uint32_t* width, uint32_t* height) const override;
  std::string orientation() const override;
  void setOrientation(const std::string& name) override;
  void setAspectRatio(const std::string& name) override;
  std::string deviceOrientation() const override;
  bool autoOrients() const override;
  void setAutoOrients(bool on) override;
  bool supportedOrientations(std::vector<std::string>* out) override;
  // The main stage offers one stage video per plane of its View, a worker's none.
  int32_t stageVideoCount() override;
  // The main stage offers one Stage3D layer, a worker's none.
  int32_t stage3DCount() const override { return worker_ ? 0 : 1; }
  bool gpuMode() const override;
  bool allowsFullScreen() const override;
  // The main display window's script NativeWindow, from the window glue; a worker's stage has none.
  korvex::ScriptObject* nativeWindow(korvex::ScriptObject* stage) const override;

 protected:
  coreplayer::CorePlayer* stagePlayer() const override;

 private:
  coreplayer::View* view() const;

  CTPlayer* player_;
  coreplayer::CorePlayer* stagePlayer_;
  bool worker_;
};

class CTComponentFactory : public coreplayer::ComponentFactory {
 public:
  explicit CTComponentFactory(CTPlayer* player) : player_(player) {}
  coreplayer::PlatformStageServices* makeStageServices(coreplayer::DisplayListPart* window,
                                                       korvex::Toplevel* toplevel) override;
  // The application's view follows the device's rotation (the stage's orientation events), so its
  // orientation services answer that orientation changes are supported.
  coreplayer::PlatformStageServices* makeOrientationServices(coreplayer::CorePlayer* player) override;
  std::unique_ptr<coreplayer::DatagramTransport> makeDatagramSocketPeer(
      coreplayer::CorePlayer* player) override;
  std::unique_ptr<coreplayer::ListeningTransport> makeListeningTransport(
      coreplayer::CorePlayer* player) override;
  // This platform's manager, whose cores are PlatformFileReferences.
  std::unique_ptr<coreplayer::FileReferenceManager> makeFileReferenceManager(
      coreplayer::CorePlayer* player, coreplayer::FileDialogs* dialogs,
      coreplayer::FileWorkerHost* workers) override;

 private:
  CTPlayer* player_;
};

}  // namespace ios
