// TextSnapshot's natives over the display list's snapshot of one clip's static text, and the clip's
// `textSnapshot` that makes it. Each snapshot object keeps a host over the player: a string table of its
// own on the player's collector, the nodes' instance names, the text fields that join a snapshot (those
// that were static text), the static-text glyph walk and the run records, made as plain script objects.
#include <algorithm>
#include <cstring>

#include "natives/display/container_object.h"
#include "natives/instance_glue.h"
#include "player/core/player/core_player.h"
#include "player/core/util/vexil_string.h"
#include "player/movie/node/sobject.h"
#include "player/movie/text/static_text_host.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/natives/text_natives.h"
#include "text/classic/player_text_fields.h"
#include "vm/core/toplevel.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace coreplayer {
namespace {

using namespace text_natives;

class ScriptSnapshotHost final : public textclassic::FieldSnapshotHost {
 public:
  ScriptSnapshotHost(PlayerAvmCore* core, QZgc::GC* gc) : core_(core), strings_(gc) {}

  bool isShuttingDown() const override {
    CorePlayer* player = core_->player();
    return !player || player->isClosing();
  }
  String16Owner& strings() override { return strings_; }
  char* copyInstanceName(SObject* node) override {
    korvex::String* name = core_->nameOfNode(node);
    if (!name) return nullptr;
    korvex::StringUtf8Buffer utf8(name);
    auto* out = static_cast<char*>(QZgc::systemAlloc(size_t(utf8.length()) + 1));
    std::memcpy(out, utf8.c_str(), size_t(utf8.length()) + 1);
    return out;
  }
  bool hasInstanceName(SObject* node, const char* name) override {
    korvex::String* own = core_->nameOfNode(node);
    return own && name && korvex::StringUtf8Buffer(own).c_str() == std::string_view(name);
  }

 protected:
  bool appendRunRecord(TextRunArray* out, const GlyphRunInfo& run) override;

 private:
  PlayerAvmCore* core_;
  String16Table strings_;
};

}  // namespace

// The script array the run records of one getTextRunInfo call go into.
class TextRunArray {
 public:
  explicit TextRunArray(korvex::ArrayObject* array) : array_(array) {}
  korvex::ArrayObject* array() const { return array_; }

 private:
  korvex::ArrayObject* array_;
};

namespace {

// A record holds the properties in the order the glyph walk gives them; the names and the values are
// those a script reads of a record that came through the other engine's object exchange (numbers are
// Numbers, the flag a Boolean).
bool ScriptSnapshotHost::appendRunRecord(TextRunArray* out, const GlyphRunInfo& run) {
  korvex::Toplevel* top = out->array()->toplevel();
  korvex::ScriptObject* record =
      korvex::ScriptObject::create(top->objectVTable(), top->objectClass()->prototypePtr());
  struct Writer final : GlyphRunRecordWriter {
    PlayerAvmCore* core;
    korvex::ScriptObject* record;
    void put(const char* name, Atom value) {
      record->setAtomProperty(core->internConstantString(name)->toAtom(), value);
    }
    void text(const char* name, const std::string& value) override {
      put(name, core->newStringUTF8Cstr(value.c_str())->toAtom());
    }
    void number(const char* name, double value) override { put(name, core->doubleToAtom(value)); }
    void flag(const char* name, bool value) override { put(name, korvex::booleanAtom(value)); }
  } writer;
  writer.core = core_;
  writer.record = record;
  writeGlyphRunRecord(run, writer);
  korvex::ArrayObject* array = out->array();
  array->setUintProperty(array->getLength(), record->toAtom());
  return true;
}

// The content version the snapshot's 16-bit texts are made for (never code-page text).
constexpr int kUnicodeVersion = 10;

korvex::String* scriptString(TextSnapshotObject* self, const VexilString16& s) {
  return coreOf(self)->newStringUTF16(s.chars(), static_cast<int32_t>(s.length()));
}

}  // namespace
}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::TextSnapshotObject;
using namespace coreplayer::text_natives;

coreplayer::TextSnapshotObject* DisplayObjectContainer_get_textSnapshot(coreplayer::ContainerObject* self) {
  coreplayer::SObject* node = self->node();
  if (!node) return nullptr;
  coreplayer::SObject* root = node;
  while (root->parent()) root = root->parent();
  korvex::ClassClosure* cls = toplevelOf(self)->platformClass(scripts_platform_ids::kClass_TextSnapshot);
  auto* made = static_cast<TextSnapshotObject*>(korvex::createInstanceOf<TextSnapshotObject>(cls));
  auto host = std::make_unique<coreplayer::ScriptSnapshotHost>(coreOf(self), coreOf(self)->gc());
  made->setSnapshot(coreplayer::TextSnapshotData::create(*host, node, false, root));
  made->setHost(std::move(host));
  return made;
}

int32_t TextSnapshot_findText(TextSnapshotObject* self, int32_t beginIndex, korvex::String* textToFind,
                              bool caseSensitive) {
  requireNonNull(self, textToFind, "textToFind");
  coreplayer::TextSnapshotData* data = self->snapshot();
  if (!data || textToFind->length() == 0) return -1;
  std::u16string units = unitsOf(textToFind);
  coreplayer::VexilString16 text = coreplayer::VexilString16::fromUtf16WithLength(
      self->host()->strings(), units.data(), static_cast<int32_t>(units.size()), coreplayer::kUnicodeVersion);
  return data->findText(*self->host(), beginIndex, text, caseSensitive);
}

int32_t TextSnapshot_get_charCount(TextSnapshotObject* self) {
  coreplayer::TextSnapshotData* data = self->snapshot();
  return data ? data->getCount(*self->host()) : 0;
}

// The inclusive range begin..end - 1 of getSelected and setSelected, the end raised to begin.
bool TextSnapshot_getSelected(TextSnapshotObject* self, int32_t beginIndex, int32_t endIndex) {
  coreplayer::TextSnapshotData* data = self->snapshot();
  const int32_t begin = std::max(beginIndex, 0);
  return data && data->getSelected(*self->host(), begin, std::max(endIndex - 1, begin));
}

void TextSnapshot_setSelected(TextSnapshotObject* self, int32_t beginIndex, int32_t endIndex, bool select) {
  coreplayer::TextSnapshotData* data = self->snapshot();
  const int32_t begin = std::max(beginIndex, 0);
  if (data) data->setSelected(*self->host(), begin, std::max(endIndex - 1, begin), select);
}

korvex::String* TextSnapshot_getSelectedText(TextSnapshotObject* self, bool includeLineEndings) {
  coreplayer::TextSnapshotData* data = self->snapshot();
  if (!data) return coreOf(self)->internConstantString("");
  return coreplayer::scriptString(self, data->getSelectedText(*self->host(), includeLineEndings));
}

korvex::String* TextSnapshot_getText(TextSnapshotObject* self, int32_t beginIndex, int32_t endIndex,
                                     bool includeLineEndings) {
  coreplayer::TextSnapshotData* data = self->snapshot();
  if (!data) return coreOf(self)->internConstantString("");
  const int32_t begin = std::max(beginIndex, 0);
  return coreplayer::scriptString(
      self, data->getText(*self->host(), begin, std::max(endIndex, begin), includeLineEndings));
}

// One record per glyph of the range begin..end; null once the clip is gone or when the walk fails.
korvex::ArrayObject* TextSnapshot_getTextRunInfo(TextSnapshotObject* self, int32_t beginIndex,
                                                 int32_t endIndex) {
  coreplayer::TextSnapshotData* data = self->snapshot();
  if (!data) return nullptr;
  coreplayer::TextRunArray out(korvex::ArrayClass::of(self->toplevel())->newArray(0));
  if (!data->getTextRunInfo(*self->host(), beginIndex, endIndex, &out)) return nullptr;
  return out.array();
}

double TextSnapshot_hitTestTextNearPos(TextSnapshotObject* self, double x, double y, double maxDistance) {
  coreplayer::TextSnapshotData* data = self->snapshot();
  if (!data) return -1;
  return data->hitTestTextNearPos(*self->host(), x, y, maxDistance);
}

void TextSnapshot_setSelectColor(TextSnapshotObject* self, uint32_t hexColor) {
  if (coreplayer::TextSnapshotData* data = self->snapshot())
    data->setSelectColor(*self->host(), (hexColor & 0xFFFFFF) | 0xFF000000);
}

}  // namespace scripts_platform::natives
