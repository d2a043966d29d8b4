// Writes whole bytecode blocks for the loader tests: the seven constant tables, then sections of
// records that the tests give as bytes, so each test states only the part it is about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::testing {

// Bytes in the block's encodings.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(uint8_t b) {
    v.push_back(b);
    return *this;
  }
  Bytes& u30(uint32_t x) {
    do {
      uint8_t b = x & 0x7F;
      x >>= 7;
      v.push_back(x ? (b | 0x80) : b);
    } while (x);
    return *this;
  }
  Bytes& u32le(uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
    return *this;
  }
  Bytes& raw(const std::vector<uint8_t>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& str(const std::string& s) {
    u30(uint32_t(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
};

struct AbcBuilder {
  uint32_t version = 0x002E0010;
  std::vector<uint32_t> ints;
  std::vector<std::string> strings;
  std::vector<Bytes> namespaces, sets, multinames, methods, metadata, instances, classes, scripts, bodies;

  uint32_t str(const std::string& s) {
    for (size_t i = 0; i < strings.size(); i++)
      if (strings[i] == s) return uint32_t(i + 1);
    strings.push_back(s);
    return uint32_t(strings.size());
  }
  uint32_t ns(uint8_t kind, const std::string& uri) {
    namespaces.push_back(Bytes().u8(kind).u30(uri.empty() ? 0 : str(uri)));
    return uint32_t(namespaces.size());
  }
  uint32_t publicNs() { return ns(0x16, ""); }
  uint32_t qname(uint32_t nsIndex, const std::string& name) {
    multinames.push_back(Bytes().u8(0x07).u30(nsIndex).u30(str(name)));
    return uint32_t(multinames.size());
  }
  uint32_t multiname(Bytes entry) {
    multinames.push_back(entry);
    return uint32_t(multinames.size());
  }
  // A method record with untyped parameters: flags, then what the flags add.
  uint32_t method(uint32_t params = 0, uint8_t flags = 0, Bytes extra = {}) {
    Bytes b;
    b.u30(params).u30(0);
    for (uint32_t i = 0; i < params; i++) b.u30(0);
    b.u30(0).u8(flags).raw(extra.v);
    methods.push_back(b);
    return uint32_t(methods.size() - 1);
  }
  // A trait list.
  static Bytes traits(const std::vector<Bytes>& list) {
    Bytes b;
    b.u30(uint32_t(list.size()));
    for (const Bytes& t : list) b.raw(t.v);
    return b;
  }
  static Bytes methodTrait(uint32_t name, uint32_t method, uint8_t kind = 1) {
    return Bytes().u30(name).u8(kind).u30(0).u30(method);
  }
  static Bytes slotTrait(uint32_t name, uint32_t slot = 0) {
    return Bytes().u30(name).u8(0).u30(slot).u30(0).u30(0);
  }
  static Bytes classTrait(uint32_t name, uint32_t classIndex) {
    return Bytes().u30(name).u8(4).u30(0).u30(classIndex);
  }
  // An instance record and its class record.
  void addClass(uint32_t name, uint32_t base, uint32_t iinit, uint32_t cinit, uint8_t flags = 0,
                const std::vector<Bytes>& itraits = {}, const std::vector<Bytes>& ctraits = {},
                const std::vector<uint32_t>& interfaces = {}) {
    Bytes b;
    b.u30(name).u30(base).u8(flags);
    b.u30(uint32_t(interfaces.size()));
    for (uint32_t i : interfaces) b.u30(i);
    b.u30(iinit).raw(traits(itraits).v);
    instances.push_back(b);
    classes.push_back(Bytes().u30(cinit).raw(traits(ctraits).v));
  }
  void addScript(uint32_t init, const std::vector<Bytes>& list = {}) {
    scripts.push_back(Bytes().u30(init).raw(traits(list).v));
  }
  // A body of one returnvoid, no exceptions, no activation traits.
  void addBody(uint32_t method, const std::vector<uint8_t>& code = {0x47}) {
    Bytes b;
    b.u30(method).u30(1).u30(1).u30(0).u30(1).u30(uint32_t(code.size())).raw(code).u30(0).u30(0);
    bodies.push_back(b);
  }

  std::vector<uint8_t> bytes() const {
    Bytes b;
    b.u32le(version);
    auto table = [&](size_t n) { b.u30(n ? uint32_t(n + 1) : 0); };
    table(ints.size());
    for (uint32_t i : ints) b.u30(i);
    table(0);
    table(0);
    table(strings.size());
    for (const std::string& s : strings) b.str(s);
    for (auto* list : {&namespaces, &sets, &multinames}) {
      table(list->size());
      for (const Bytes& e : *list) b.raw(e.v);
    }
    auto section = [&](const std::vector<Bytes>& list) {
      b.u30(uint32_t(list.size()));
      for (const Bytes& e : list) b.raw(e.v);
    };
    section(methods);
    section(metadata);
    section(instances);
    for (const Bytes& e : classes) b.raw(e.v);
    section(scripts);
    section(bodies);
    return b.v;
  }
};

}  // namespace korvex::testing
