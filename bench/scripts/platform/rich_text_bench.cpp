// TextField's getXMLText on a player's VM core, against libxml2's xmlTextWriter writing the same
// document in the same run. The field natives are the classic-text test fakes (compiled in); the XML is
// the core library's real XML class.
//
// The workload: a field of 10,000 characters in 500 runs of 20, the runs alternating between a bold
// 12-point format in the font "Serif" and one with only a colour, made once. The project side parses the
// root literal and one element per run, sets the attributes through the XML class and writes the tree
// with toXMLString; the peer writes the same elements, attributes and parenthesised texts into a buffer.
// The ratio is the project's time over libxml2's.
#include <benchmark/benchmark.h>
#include <libxml/xmlwriter.h>

#include <memory>
#include <string>

#include "bench/compare.h"
#include "bench/scripts/platform/core_world.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_hooks.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/player/test_player.h"
#include "tests/scripts/platform/fakes_text/text_fakes.h"
#include "tests/support/platform_movie.h"
#include "tests/support/script_access.h"
#include "vm/core/class_closure.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/gc/gc_root.h"

namespace {

using korvex::Atom;
namespace fakes = scripts_platform::fakes;

constexpr int kRuns = 500;
constexpr int kRunLength = 20;

fakes::FormatValue value(double n) {
  fakes::FormatValue v;
  v.kind = fakes::FormatValue::kNumber;
  v.number = n;
  return v;
}
fakes::FormatValue value(bool b) {
  fakes::FormatValue v;
  v.kind = fakes::FormatValue::kBoolean;
  v.boolean = b;
  return v;
}
fakes::FormatValue value(const char16_t* s) {
  fakes::FormatValue v;
  v.kind = fakes::FormatValue::kString;
  v.string = s;
  return v;
}

// The text of run r.
std::string runText(int r) {
  std::string s;
  for (int i = 0; i < kRunLength; i++) s += char('a' + (r + i) % 26);
  return s;
}

// The platform core with the text fakes' pinned values rooted too.
class TextCoreWorld : public tarro::bench::CoreWorld {
 public:
  TextCoreWorld() {
    run([&] {
      pins = std::make_unique<QZgc::GCRoot>(player->gc, fakes::textFakes().pinned,
                                            sizeof fakes::textFakes().pinned);
    });
  }
  ~TextCoreWorld() {
    run([&] {
      fakes::resetTextFakes();
      pins.reset();
    });
  }
  std::unique_ptr<QZgc::GCRoot> pins;
};

// The peer: the same document through xmlTextWriter.
size_t writeWithLibxml() {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
  xmlTextWriterSetIndent(writer, 1);
  xmlTextWriterStartElement(writer, BAD_CAST "vexilrichtext");
  xmlTextWriterWriteAttribute(writer, BAD_CAST "version", BAD_CAST "1");
  for (int r = 0; r < kRuns; r++) {
    xmlTextWriterStartElement(writer, BAD_CAST "textformat");
    if (r % 2 == 0) {
      xmlTextWriterWriteAttribute(writer, BAD_CAST "font", BAD_CAST "Serif");
      xmlTextWriterWriteAttribute(writer, BAD_CAST "size", BAD_CAST "12");
      xmlTextWriterWriteAttribute(writer, BAD_CAST "bold", BAD_CAST "true");
    } else {
      xmlTextWriterWriteAttribute(writer, BAD_CAST "color", BAD_CAST "16711680");
    }
    std::string text = '(' + runText(r) + ')';
    xmlTextWriterWriteString(writer, BAD_CAST text.c_str());
    xmlTextWriterEndElement(writer);
  }
  xmlTextWriterEndElement(writer);
  xmlFreeTextWriter(writer);
  size_t bytes = size_t(xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return bytes;
}

void GetXMLText(benchmark::State& state) {
  TextCoreWorld w;
  w.run([&] {
    korvex::ClassClosure* cls = w.toplevel->platformClass(scripts_platform_ids::kClass_TextField);
    coreplayer::ScriptPlayer* movie = w.player->rootMovie();
    auto* context =
        coreplayer::PlayerCodeContext::create(w.player->gc, w.core->domainEnvOfMovie(movie), movie,
                                              w.core->scriptHooks()->securityContextOf(movie));
    w.keep[3] = context;
    korvex::MethodFrame code(w.core, static_cast<korvex::CodeContext*>(context));
    Atom field = w.construct(cls);
    w.keep[4] = w.object(field);
    fakes::FieldState& f = fakes::textFakes().fields[w.object(field)];
    fakes::FormatState bold{}, coloured{};
    bold[size_t(fakes::formatPropertyIndex("font"))] = value(u"Serif");
    bold[size_t(fakes::formatPropertyIndex("size"))] = value(12.0);
    bold[size_t(fakes::formatPropertyIndex("bold"))] = value(true);
    coloured[size_t(fakes::formatPropertyIndex("color"))] = value(16711680.0);
    for (int r = 0; r < kRuns; r++) {
      for (char c : runText(r)) {
        f.text.push_back(char16_t(c));
        f.formats.push_back(r % 2 == 0 ? bold : coloured);
      }
    }
    size_t sink = 0;
    tarro::bench::compareWithPeer(
        state, [&] { benchmark::DoNotOptimize(w.call(field, "getXMLText")); },
        [&] { sink += writeWithLibxml(); });
    benchmark::DoNotOptimize(sink);
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * kRuns);
}

BENCHMARK(GetXMLText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
