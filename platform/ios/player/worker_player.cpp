#include "platform/ios/player/worker_player.h"

#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/platform_datagram_transport.h"
#include "platform/ios/player/platform_listening_transport.h"
#include "platform/ios/player/stage_hooks.h"
#include "player/core/avm/media_class_support.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"

namespace ios {

WorkerPlayer::WorkerPlayer(coreplayer::PlatformGlobalsPtr globals, QZgc::GC* gc, coreplayer::CorePlayer* root,
                           const coreplayer::ApplicationDescriptor* descriptor)
    : CorePlayer(globals, gc, root), loop_(&host::RunLoop::current()), descriptor_(descriptor) {
  setComponentFactory(std::make_unique<WorkerComponentFactory>(this));
  // The application's pause and resume reach the players of the main thread only: a worker plays on.
  if (this->globals) this->globals->unregisterLifecycle(this);
}

void WorkerPlayer::wakeMainThread() {
  if (auto service = ServiceASyncOnMainThread::initWithCorePlayer(this, *loop_)) service->service();
}

void WorkerPlayer::writeLog(const std::string& line) {
  if (globals) globals->host().traceOutput().write("%s\n", line.c_str());
}

std::unique_ptr<coreplayer::CameraClassImpl> WorkerComponentFactory::makeCameraPeer(
    korvex::ClassClosure* owner) {
  return std::make_unique<coreplayer::WorkerCameraClassImpl>(owner);
}

std::unique_ptr<coreplayer::DatagramTransport> WorkerComponentFactory::makeDatagramSocketPeer(
    coreplayer::CorePlayer*) {
  return makePlatformDatagramTransport();
}

std::unique_ptr<coreplayer::ListeningTransport> WorkerComponentFactory::makeListeningTransport(
    coreplayer::CorePlayer*) {
  return makePlatformListeningTransport();
}

coreplayer::PlatformStageServices* WorkerComponentFactory::makeStageServices(
    coreplayer::DisplayListPart* window, korvex::Toplevel* toplevel) {
  return toplevel ? QZgc::newRC<StageHooks>(toplevel->core()->gc(), window, toplevel, player_) : nullptr;
}

coreplayer::CorePlayer* CTPlayer::createWorkerPlayer() {
  auto* collector = new QZgc::GC(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
  WorkerPlayer* player = CorePlayer::make<WorkerPlayer>(globals, collector, rootPlayer, descriptor_);
  if (!player) delete collector;
  return player;
}

}  // namespace ios
