// How far a timeline executes its tags: running forward to a frame, seeking (backwards by rewinding and
// replaying from the first frame under a frame merge), the per-frame advance of the frame pass, play and
// stop, the video decoders of embedded-video children, and the frame-label and tag-list scans.
//
// In a replay the frames passed over run with the seeking flag set: their definitions and placements
// execute, their action blocks, sounds and frame scripts do not; only the target frame runs them.
#include <strings.h>

#include <cstring>

#include "player/movie/node/sobject.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr int32_t kNoDisplayNode = -2;
constexpr int32_t kNoRootMovie = -3;
constexpr uint32_t kClipEventEnterFrame = 0x2;
constexpr uint32_t kVmRootNodeFlag = 0x80000;
constexpr int kFrameLabelTag = 43;

bool isImageKind(int32_t kind) {
  return kind == kContentJpeg || kind == kContentPng || kind == kContentGif || kind == kContentJpegXr ||
         kind == kContentTexture;
}

// The movie's root display character (made on first use); an import alias is followed to its target.
CharacterDef* rootDisplayCharacter(ScriptPlayer* movie) {
  CharacterDef* def = movie->findCharacter(kRootDisplayId);
  if (def && def->kind == kImportAliasChar) def = def->importTarget();
  if (def) return def;
  def = movie->createCharacter(kRootDisplayId);
  if (def) def->kind = kRootDisplayChar;
  return def;
}

// Restores a parser position on every exit of a scan.
struct ParserPosition {
  explicit ParserPosition(SwfBitParser& p) : parser(p), position(p.position), end(p.end) {}
  ~ParserPosition() {
    parser.position = position;
    parser.end = end;
  }
  SwfBitParser& parser;
  int32_t position;
  int32_t end;
};

// The text of a FrameLabel tag at the parser (which stands at its body): null unless its NUL lies inside the
// tag.
const char* labelText(SwfBitParser& p) {
  const char* text = p.readString();
  return text && p.position <= p.end ? text : nullptr;
}

}  // namespace

int32_t ScriptThread::runToFrame(int32_t target) {
  if (player && player->isAborting()) return kTagAborted;
  if (currentFrame >= target) return kTagExecuted;
  int32_t result = kTagExecuted;
  do {
    result = doTag();
  } while (result == kTagExecuted && currentFrame < target);
  if (result == kTagWaiting && (flags & kSeekWaits)) pendingFrame = target;
  return result;
}

int32_t ScriptThread::seekFrame(int32_t frame, bool replay) {
  if (streamState != kStreamHealthy) return streamState;
  ScriptPlayer* root = rootMovie;
  if (!root || !root->player) return kNoRootMovie;
  // The frame header, which a streamed sound's movie (read in data mode, without the one-time header work)
  // reads too.
  if (!root->frameHeaderRead) return kTagWaiting;
  // Only a movie's own timeline makes its root node on the stage. A clip's timeline whose node is gone (the
  // clip left the display list and its node was torn down, while the timeline waits for the collector) has
  // nothing to play into: it must not come back as a root node of its own at the stage's origin.
  if (root != this && !displayNode) return kNoDisplayNode;
  bool makeNode = !(root == this && root->auxiliaryPlayer);
  if (!makeNode && !root->streamingSound) return kTagExecuted;
  if (flags & kSuspended) return kTagExecuted;
  PlacementHost* host = player ? player->placement() : nullptr;
  bool madeNode = false;
  if (makeNode && !displayNode && host) {
    if (CharacterDef* def = rootDisplayCharacter(root)) {
      PlaceInfo info;
      info.character = def;
      info.thread = this;
      info.depth = levelNumber;
      info.version = root->getSwfVersion();
      info.matrix = MATRIX::identity(player->usesFloatMatrices());
      info.flags = PlaceInfo::kCharacter | PlaceInfo::kMatrix;
      if (root->actionScript3) {
        info.flags |= PlaceInfo::kName;
        info.name = host->internName("root" + std::to_string(++host->rootCounter));
      }
      SObject* parent = root->loaderNode       ? root->loaderNode.get()
                        : root->loadedByLoader ? nullptr
                                               : host->windowRoot(window);
      SObject* node = DisplayList::placeObject(host, parent, info);
      if (node) {
        displayNode = node;
        flags |= kOwnsNode;
        madeNode = true;
      }
    }
  }
  if (makeNode && !displayNode) return kNoDisplayNode;
  if (displayNode) {
    // The movie's own root node binds no name on the stage; a clip's node keeps the binding of the name its
    // placement gave it.
    if (root->actionScript3 && root == this) displayNode->flags |= kVmRootNodeFlag;
    displayNode->setTimeline(this, root->actionScript3);
    // The placement could not tell a script VM root (its timeline came only now): its script object, the
    // document class, is made in the next execute-queued pass like every other timeline object's.
    if (madeNode && root->actionScript3 && root == this) host->constructScriptObject(displayNode);
  }
  // A text field that the seek recreates takes over the focused field's state from the window's snapshot.
  const bool snapshot = host && window;
  if (snapshot) host->saveTextFocus(window);
  int32_t result = runFramesOfSeek(frame, replay);
  if (snapshot) host->clearTextFocus(window);
  return result;
}

int32_t ScriptThread::runFramesOfSeek(int32_t frame, bool replay) {
  PlacementHost* host = player ? player->placement() : nullptr;
  if (!replay) return runToFrame(frame);
  if (frame < currentFrame) {
    parser.position = static_cast<int32_t>(firstTagPosition);
    currentFrame = -1;
    currentLabelPosition = 0;
    flags &= static_cast<uint16_t>(~kEnded);
    int slot = window ? 0 : 1;
    bool merge = host && displayNode && DisplayList::beginFrameMerge(host, window, displayNode, slot);
    flags |= kSeeking | kResyncSound;
    runToFrame(frame - 1);
    flags &= static_cast<uint16_t>(~kSeeking);
    int32_t result = runToFrame(frame);
    if (merge) DisplayList::endFrameMerge(host, window, slot);
    return result;
  }
  flags |= kSeeking | kResyncSound;
  runToFrame(frame - 1);
  flags &= static_cast<uint16_t>(~kSeeking);
  return runToFrame(frame);
}

void ScriptThread::advanceFrame(int32_t step) {
  if (flags & kSkipAdvance) {
    flags &= static_cast<uint16_t>(~kSkipAdvance);
    return;
  }
  if (flags & kSuspended) return;
  dispatchClipEvent(kClipEventEnterFrame);
  if (!playing()) return;
  int32_t target = currentFrame + step;
  ScriptPlayer* root = rootMovie;
  if (root == this && target > root->lastLoadedFrame) target = root->lastLoadedFrame;
  int32_t result = seekFrame(target, false);
  if (result == kTagWaiting) return;
  if (result < 0) {
    stopStreamSound();
    flags &= static_cast<uint16_t>(~kPlaying);
    return;
  }
  if (result == kTagEnded) {
    stopStreamSound();
    if ((flags & kLoop) && currentFrame != 0) {
      seekFrame(0, true);
      return;
    }
    flags &= static_cast<uint16_t>(~kPlaying);
    if (root && root->actionScript3 && isImageKind(root->contentKind) && player)
      player->timelineFinished(this);
  }
}

void ScriptThread::play(bool rewindAtEnd) {
  flags |= kResyncSound;
  if (!(flags & kLoop) && rewindAtEnd && currentFrame >= frameCount - 1) gotoFrameAndStop(0);
  flags |= kPlaying | kPlayingToo;
  notifyVideoPlayback(true);
}

void ScriptThread::stopPlaying() {
  flags &= static_cast<uint16_t>(~(kPlaying | kPlayingToo));
  stopStreamSound();
  notifyVideoPlayback(false);
}

void ScriptThread::gotoFrameAndStop(int32_t frame) {
  flags &= static_cast<uint16_t>(~(kPlaying | kPlayingToo));
  stopStreamSound();
  notifyVideoPlayback(false);
  seekFrame(frame < 0 ? 0 : frame, true);
  ScriptPlayer* root = rootMovie;
  if (root && root->actionScript3 && root->getSwfVersion() <= 9 && displayNode)
    for (SObject* c = displayNode->firstChild(); c; c = c->nextSibling()) skipNextAdvanceTree(c);
}

namespace {

// The display node and its direct children that show a video stream with its frame tables.
template <typename F>
void forEachVideoNode(SObject* node, F&& f) {
  if (!node) return;
  auto visit = [&](SObject* n) {
    CharacterDef* def = n->character();
    if (n->kind() != kVideoChar || !def) return;
    const auto& v = def->kindData.video;
    if (v.codec && v.framePositions && v.frameSizes && v.frameCount) f(n);
  };
  visit(node);
  for (SObject* c = node->firstChild(); c; c = c->nextSibling()) visit(c);
}

}  // namespace

void ScriptThread::notifyVideoPlayback(bool on) {
  if (!player) return;
  forEachVideoNode(displayNode, [&](SObject* n) { player->videoDecoderRequest(n, on ? 1 : 0); });
}

void ScriptThread::setVideoDecodersActive(bool active) {
  if (!player) return;
  forEachVideoNode(displayNode, [&](SObject* n) { player->videoDecoderRequest(n, active ? 3 : 2); });
}

void ScriptThread::skipNextAdvanceTree(SObject* node) {
  if (!node) return;
  if (ScriptThread* t = node->timeline()) t->flags |= kSkipAdvance;
  for (SObject* c = node->firstChild(); c; c = c->nextSibling()) skipNextAdvanceTree(c);
}

const char* ScriptThread::frameLabelAt(int32_t frame) {
  ParserPosition keep(parser);
  parser.position = static_cast<int32_t>(firstTagPosition);
  int32_t count = 0;
  for (;;) {
    int32_t code = parser.readTagHeader(bytesLoaded, nullptr);
    if (code == -1) return nullptr;
    if (code == -2) {
      if (player) player->abortPlayer(1);
      return nullptr;
    }
    if (code == 0) return nullptr;
    if (code == 1) {
      if (count == frame) return nullptr;
      count++;
    } else if (code == kFrameLabelTag && count == frame) {
      return labelText(parser);
    }
    parser.position = parser.end;
  }
}

int32_t ScriptThread::findFrameLabel(const char* label, int32_t from, bool caseSensitive) {
  if (!label) return -1;
  ParserPosition keep(parser);
  parser.position = static_cast<int32_t>(firstTagPosition);
  int32_t count = 0;
  for (;;) {
    int32_t code = parser.readTagHeader(bytesLoaded, nullptr);
    if (code == -1 || code == 0) return -1;
    if (code == -2) {
      if (player) player->abortPlayer(1);
      return -1;
    }
    if (code == 1) {
      count++;
    } else if (code == kFrameLabelTag && count >= from) {
      const char* text = labelText(parser);
      if (text && (caseSensitive ? std::strcmp(text, label) : strcasecmp(text, label)) == 0) return count;
    }
    parser.position = parser.end;
  }
}

int32_t ScriptThread::findTagListEnd(const uint8_t* bytes, int32_t length) {
  SwfBitParser p;
  p.attach(bytes, 0, length);
  for (;;) {
    int32_t code = p.readTagHeader(length, nullptr);
    if (code < 0) {
      if (player) player->abortPlayer(1);
      return 0;
    }
    if (code == 0) return p.position;
    p.position = p.end;
  }
}

}  // namespace coreplayer
