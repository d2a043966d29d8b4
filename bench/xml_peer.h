// The XML workload of the document benchmarks and their peer, libxml2 (Debian libxml2-dev): a catalogue of
// records (nested elements with two or three attributes each, text with an entity, a comment and a CDATA
// section per record) of at least the given size, and one read into libxml2's tree and one dump of it.
#pragma once

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <string>

namespace tarro::bench {

inline std::string xmlCatalogue(size_t bytes) {
  std::string xml = "<?xml version=\"1.0\"?><catalogue>";
  for (int i = 0; xml.size() < bytes; i++) {
    const std::string n = std::to_string(i);
    xml += "<record id=\"r" + n + "\" kind=\"" + (i % 3 ? "book" : "disc") + "\"><title lang=\"en\">Title " +
           n + " &amp; more</title><price currency=\"EUR\" net=\"" + std::to_string(i % 97) + "\">" +
           std::to_string(10 + i % 50) + ".95</price><!-- note " + n + " --><notes><![CDATA[<b>raw</b> " + n +
           "]]></notes><empty/></record>";
  }
  return xml + "</catalogue>";
}

// libxml2's tree of the text (free with xmlFreeDoc), without network access or messages.
inline xmlDocPtr readPeerXml(const std::string& xml) {
  return xmlReadMemory(xml.data(), int(xml.size()), nullptr, "UTF-8",
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

// The peer's parse of the text, its tree freed again.
inline void peerParseOnce(const std::string& xml) {
  xmlDocPtr peer = readPeerXml(xml);
  benchmark::DoNotOptimize(peer);
  xmlFreeDoc(peer);
}

// The peer's dump of its tree; the byte count of the text.
inline int peerDumpOnce(xmlDocPtr peer) {
  xmlChar* out = nullptr;
  int bytes = 0;
  xmlDocDumpMemory(peer, &out, &bytes);
  benchmark::DoNotOptimize(out);
  xmlFree(out);
  return bytes;
}

}  // namespace tarro::bench
