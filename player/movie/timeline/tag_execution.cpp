// ScriptThread::doTag: executes the one tag at the parser position and answers a state code. Definitions
// (the first table) enter the dictionary or go to their handlers; the frame-time tags (the second) place and
// remove nodes, queue actions, start sounds and complete frames. A tag is executed only once all of it has
// arrived; afterwards the parser stands at its end whatever its handler read, and a handler that read past
// the tag aborts the player.
#include "player/movie/timeline/definition_tags.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

bool isImageKind(int32_t kind) {
  return kind == kContentJpeg || kind == kContentPng || kind == kContentGif || kind == kContentJpegXr ||
         kind == kContentTexture;
}

}  // namespace

int32_t ScriptThread::doTag() {
  if (flags & kEnded) return kTagEnded;
  ScriptPlayer* root = rootMovie;
  if (root && root->blocked) return kTagWaiting;
  bool importResolved = !root || !player || player->resolvePendingImport(root);
  if (player && player->isAborting()) return kTagAborted;
  if (!importResolved && !root->streamingSound) {
    if (!playing()) flags |= kSeekWaits;
    return kTagWaiting;
  }
  int32_t code = parser.readTagHeader(bytesLoaded, nullptr);
  if (code == -1) {
    if (root && root->actionScript3 && isImageKind(root->contentKind) && playing() &&
        frameCount - currentFrame < 2)
      return kTagEnded;
    if (!playing()) flags |= kSeekWaits;
    return kTagWaiting;
  }
  if (code == -2) {
    if (player) player->abortPlayer(1);
    return kTagCorrupt;
  }
  if (!definitionStage(code)) {
    bool rootOfAuxiliary = root && root->auxiliaryPlayer && !root->streamingSound && root == this;
    if (!rootOfAuxiliary) controlStage(code);
  }
  // Reads are bounded by the bytes present, not by the tag: a handler that went past the tag read another
  // tag's bytes.
  if (parser.position > parser.end) parser.error = true;
  parser.position = parser.end;
  if (parser.error && player) player->abortPlayer(1);
  if (player && player->isAborting()) {
    streamState = kStreamRefused;
    return kTagAborted;
  }
  return streamState;
}

bool ScriptThread::definitionStage(int code) {
  ScriptPlayer* root = rootMovie;
  TagSink* sink = player ? player->tagSink() : nullptr;
  if (root && root->auxiliaryPlayer && (code == 72 || code == 76 || code == 82)) {
    if (scriptScanPosition < 0)
      scriptScanPosition = parser.tagStart;
    else if (code == 76)
      processDoAbcTags();
  }
  switch (code) {
    case 0:
      if (sink) sink->endOfTimeline(this);
      flags |= kEnded;
      return true;
    case 2:
    case 22:
    case 32:
    case 83:
      readShape(this, code);
      return true;
    case 3:
      readFreeCharacter(this);
      return true;
    case 6:
    case 20:
    case 21:
    case 35:
    case 36:
    case 90:
      readBitmap(this, code);
      return true;
    case 7:
    case 34:
      readButton(this, code);
      return true;
    case 8:
      readJpegTables();
      return true;
    case 10:
    case 13:
    case 48:
    case 62:
    case 73:
    case 75:
    case 91:
      if (sink) sink->defineFont(this, code);
      return true;
    case 11:
    case 33:
      readText(this, code);
      return true;
    case 14:
    case 1022:
      if (sink) sink->defineSound(this, code);
      return true;
    case 17:
      readButtonSound(this);
      return true;
    case 23:
      readButtonColorTransform(this);
      return true;
    case 37:
      readEditText(this, code);
      return true;
    case 39:
      readSprite(this, code);
      return true;
    case 46:
    case 84:
      readMorphShape(this, code);
      return true;
    case 56:
      if (sink && root && !root->actionScript3) sink->exportAssets(this);
      return true;
    case 57:
      if (sink && root && root->getSwfVersion() <= 7) sink->importAssets(this, code);
      return true;
    case 71:
      if (sink) sink->importAssets(this, code);
      return true;
    case 60:
      readVideoStream(this, code);
      return true;
    case 63:
      readDebugId();
      return true;
    case 64:
      readEnableDebugger2();
      return true;
    case 65:
      readScriptLimits();
      return true;
    case 93:
      readEnableTelemetry();
      return true;
    case 67:
    case 68:
    case 80:
    case 81:
    case 254:
      return true;  // codes without a tag
    case 69:
      if (root && (root->fileAttributes & 0xC000) && player)
        root->blocked = player->checkFileAttributesAccess(root);
      return true;
    case 74:
      readTextSettings(this);
      return true;
    case 78:
      readScalingGrid(this);
      return true;
    case 85:
      readPlaceImage();
      return true;
    case 86:
      readSceneAndLabelData();
      return true;
    case 87:
      readBinaryData(this, code);
      return true;
    default:
      return false;
  }
}

void ScriptThread::controlStage(int code) {
  ScriptPlayer* root = rootMovie;
  TagSink* sink = player ? player->tagSink() : nullptr;
  bool scriptVmContent = root && root->securityContextAS3;
  bool soundActive = streamSound && streamSound->channel;
  switch (code) {
    case 1:
      finishFrame();
      break;
    case 4:
      readPlaceObject();
      break;
    case 5:
    case 28: {
      if (code == 5) parser.skip(2);
      int depth = parser.readU16();  // unreadable: depth 0 with the parser error set
      if (sink) sink->removeObjectAtDepth(this, depth);
      break;
    }
    case 9:
      if (window) {
        SRGB color = parser.readRGBA(false);
        if (sink) sink->setBackgroundColor(window, color & 0xFFFFFF, 1);
      }
      break;
    case 12:
      if (seeking() || scriptVmContent || !sink) break;
      sink->beforeAction(this);
      sink->queueAction(this, parser.position + dataOffset, parser.end - parser.position);
      break;
    case 15:
    case 89:
      if (!soundActive && !seeking() && sink) sink->startSound(this, code);
      break;
    case 18:
    case 45:
      if (sink) sink->soundStreamHead(this, code);
      break;
    case 19:
      if (!soundActive && !seeking() && sink) sink->soundStreamBlock(this);
      break;
    case 26:
    case 70:
    case 94:
      readPlaceObject2(code == 26 ? 2 : code == 70 ? 3 : 4);
      if (code == 26 && parser.error && player) player->abortPlayer(1);
      break;
    case 43: {
      // The label is the tag's zero-terminated text; it must end inside the tag.
      int32_t start = parser.position;
      if (parser.readString() && parser.position <= parser.end) currentLabelPosition = start + dataOffset;
      break;
    }
    case 59:
      if (!scriptVmContent) readInitAction(this);
      break;
    case 61:
      readVideoFrame(this);
      break;
    case 66:
      readSetTabIndex();
      break;
    case 72:
    case 76:
    case 82:
      if (scriptScanPosition < 0 && !(player && player->blocksActionScript3(this)))
        scriptScanPosition = parser.tagStart;
      break;
    default:
      break;
  }
}

}  // namespace coreplayer
