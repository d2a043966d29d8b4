// Script blocks and class bindings of a frame, handed to the script VM when the frame is shown, and the
// scene and frame-label data of tag 86. Script code is compiled into the application ahead of time: the VM
// takes only stub blocks and matches them against its compiled-code records; real bytecode is skipped.
#include "player/movie/geom/fixed_arith.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr int kDoAbc = 72;
constexpr int kSymbolClass = 76;
constexpr int kDoAbc2 = 82;

}  // namespace

// True the first time a tag position is seen, which records it.
bool firstVisit(SortedIntMap& handled, int32_t position) {
  if (handled.contains(position)) return false;
  handled.put(position, 1);
  return true;
}

bool isScriptStub(const uint8_t* block, int32_t length) {
  if (length < 1) return true;
  if (length < 4) return false;
  return (block[0] | block[1] | block[2] | block[3]) == 0;
}

void ScriptThread::processDoAbcTags() {
  ScriptPlayer* root = rootMovie;
  if (scriptScanPosition == -1 || !root || !root->securityContextAS3 || !player) return;
  ScriptVm* vm = player->ensureScriptVm();
  if (!vm) return;

  // First pass: the script blocks up to the next frame.
  SwfBitParser p = parser;
  p.error = false;
  p.position = scriptScanPosition;
  for (;;) {
    int code = p.readTagHeader(bytesLoaded, nullptr);
    if (code <= 1) break;
    if ((code == kDoAbc || code == kDoAbc2) && firstVisit(processedScriptTags, p.tagStart)) {
      bool lazy = false;
      if (code == kDoAbc2) {
        uint32_t abcFlags = p.readU32();
        lazy = !p.error && (abcFlags & 1);
        p.skipString();
      }
      if (!p.error && p.position <= p.end && p.dataRef()) {
        const uint8_t* block = p.dataRef()->data + p.position;
        int32_t length = p.end - p.position;
        if (isScriptStub(block, length))
          vm->loadAbcBlock(block, length, root, !lazy);
        else
          player->reportUncompiledScript();
      }
      p.error = false;
    }
    p.position = p.end;
  }
  vm->loadDependentLibraries(root);

  // Second pass: the class bindings. A script exception of the VM goes on to the caller.
  p.error = false;
  p.position = scriptScanPosition;
  bool bound = true;
  for (;;) {
    int code = p.readTagHeader(bytesLoaded, nullptr);
    if (code <= 1 || p.error) break;
    if (code == kSymbolClass && firstVisit(processedScriptTags, p.tagStart)) {
      int count = p.readU16();
      for (int i = 0; i < count && !p.error; i++) {
        uint16_t id = p.readU16();
        const char* className = p.readString();
        if (!className || p.position > p.end) {
          p.error = true;
          break;
        }
        CharacterDef* def = id ? root->findCharacter(id) : nullptr;
        if (!vm->bindSymbolClass(root, className, def)) bound = false;
      }
      if (p.error) {
        player->abortPlayer(1);
        break;
      }
    }
    p.position = p.end;
  }
  if (bound && !p.error) vm->runQueuedScripts(root);
  scriptScanPosition = -1;
}

void ScriptThread::finishFrame() {
  processDoAbcTags();
  currentFrame++;
  if (player) player->tagSink()->finishFrame(this, seeking());
}

void ScriptThread::readSceneAndLabelData() {
  if (!player || player->blocksActionScript3(this)) return;
  player->ensureScriptVm();
  auto data = std::make_unique<SceneLabelData>();
  bool failed = false;
  // A count is bounded by the bytes left: every entry takes at least one.
  auto readCount = [this, &failed]() {
    int32_t n = static_cast<int32_t>(parser.readEncodedU32());
    if (parser.error || n < 0 || n > parser.end - parser.position) failed = true;
    return failed ? 0 : n;
  };
  auto readName = [this, &failed](std::string* out) {
    const char* name = parser.readString();
    if (!name || parser.position > parser.end) {
      failed = true;
      return;
    }
    *out = name;
  };
  int32_t scenes = readCount();
  for (int32_t i = 0; i < scenes && !failed; i++) {
    SceneLabelData::Scene scene{static_cast<int32_t>(parser.readEncodedU32()), {}, 0};
    readName(&scene.name);
    if (parser.error || parser.position > parser.end) failed = true;
    if (!failed) data->scenes.push_back(std::move(scene));
  }
  int32_t labels = failed ? 0 : readCount();
  for (int32_t i = 0; i < labels && !failed; i++) {
    SceneLabelData::Label label{static_cast<int32_t>(parser.readEncodedU32()), {}};
    readName(&label.name);
    if (parser.error || parser.position > parser.end) failed = true;
    if (!failed) data->labels.push_back(std::move(label));
  }
  for (size_t i = 0; i < data->scenes.size(); i++) {
    int32_t next = i + 1 < data->scenes.size() ? data->scenes[i + 1].offset : frameCount;
    data->scenes[i].frameCount = wrapSub(next, data->scenes[i].offset);
  }
  if (data->scenes.empty())
    sceneData.reset();
  else
    sceneData = std::move(data);
  // A failed read aborts the player: tag execution does that for a parser error.
  if (failed) parser.error = true;
}

}  // namespace coreplayer
