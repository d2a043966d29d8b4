// The text field's HTML subset against libxml2's HTML parser and serialiser on the same document: reading
// 256 KB of paragraphs with fonts, bold, italic, underline, links and entities into a field (its text and
// format runs, laid out without wrapping), against htmlReadMemory building its tree; and writing the field's
// whole text back as HTML, against htmlDocDumpMemory of that tree. The short check (TARRO_BENCH_SMOKE set)
// uses 16 KB.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <cstdlib>
#include <string>

#include "bench/compare.h"
#include "tests/text/classic/text_world.h"

namespace {

using textclassic::RichEdit;

size_t documentBytes() {
  return std::getenv("TARRO_BENCH_SMOKE") ? size_t{16} << 10 : size_t{256} << 10;
}

// Paragraphs in the subset the field writes, each a little different so no run merges with the next.
std::string document() {
  std::string html;
  for (int i = 0; html.size() < documentBytes(); i++) {
    const std::string n = std::to_string(i);
    html += "<P ALIGN=\"LEFT\"><FONT FACE=\"Serif\" SIZE=\"" + std::to_string(10 + i % 8) + "\" COLOR=\"#33" +
            (i % 2 ? "66" : "99") + "CC\">Paragraph " + n +
            " has <B>bold</B>, <I>italic</I> and <U>underlined</U> words, a " +
            "<A HREF=\"http://127.0.0.1/p" + n + "\" TARGET=\"_blank\">link</A> &amp; an entity &lt;" + n +
            "&gt; in plain text.</FONT></P>";
  }
  return html;
}

class OurField : public textclassic::testing::TextWorld {
 public:
  OurField() : field_(field(10, RichEdit::kMultiline | RichEdit::kHtml, {0, 40000, 0, 4000})) {}
  RichEdit* get() { return field_; }

 private:
  RichEdit* field_;
};

constexpr int kParseOptions = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

void BM_ReadHtml(benchmark::State& state) {
  const std::string html = document();
  OurField ours;
  int64_t ourLength = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        ours.get()->setText("");
        ours.get()->setText(html.c_str(), 1);
        ourLength = ours.get()->length;
        benchmark::DoNotOptimize(ourLength);
      },
      [&] {
        htmlDocPtr doc =
            htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", kParseOptions);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
      });
  state.counters["characters"] = static_cast<double>(ourLength);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_ReadHtml)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WriteHtml(benchmark::State& state) {
  const std::string html = document();
  OurField ours;
  ours.get()->setText(html.c_str(), 1);
  htmlDocPtr doc =
      htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", kParseOptions);
  size_t ourBytes = 0;
  int peerBytes = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        std::string out = ours.get()->exportHtml(0, ours.get()->length);
        ourBytes = out.size();
        benchmark::DoNotOptimize(out);
      },
      [&] {
        xmlChar* out = nullptr;
        htmlDocDumpMemory(doc, &out, &peerBytes);
        benchmark::DoNotOptimize(out);
        xmlFree(out);
      });
  xmlFreeDoc(doc);
  state.counters["bytes"] = static_cast<double>(ourBytes);
  state.counters["peer_bytes"] = peerBytes;
}
BENCHMARK(BM_WriteHtml)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
