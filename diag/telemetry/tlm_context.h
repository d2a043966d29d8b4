// TlmContext ties a reader or a writer to its reference tables, the class registry that turns a known class
// name into the program's own instances, and the dictionary factory. The context owns none of the four.
#pragma once

#include <cstdint>

#include "player/core/util/hash_table.h"

namespace diag {

class TlmContext;
class TlmDictionary;
class TlmReaderTables;
class TlmTraits;
class TlmWriterTables;

// Class name to registered traits; class names compare with case.
class TlmClassRegistry {
 public:
  // The traits are entered under their class name (and must outlive the registry).
  void registerTraits(TlmTraits* traits);
  TlmTraits* lookup(const char* className) const;

 private:
  coreplayer::StringHashTable table_{15, coreplayer::StringHashTable::kCaseSensitive};
};

class TlmDictionaryFactory {
 public:
  virtual ~TlmDictionaryFactory() = default;
  // A new dictionary (one reference for the caller), or null.
  virtual TlmDictionary* create(uint32_t declaredCount, bool weakKeys, TlmContext* context) = 0;
};

class TlmContext {
 public:
  TlmContext(TlmWriterTables* writerTables, TlmReaderTables* readerTables,
             TlmClassRegistry* registry = nullptr, TlmDictionaryFactory* dictionaryFactory = nullptr)
      : writerTables(writerTables),
        readerTables(readerTables),
        registry(registry),
        dictionaryFactory(dictionaryFactory) {}
  virtual ~TlmContext() = default;
  // A new context (tlmNew; the caller deletes it with tlmDelete) with the same four references.
  virtual TlmContext* clone() const;

  TlmWriterTables* writerTables;
  TlmReaderTables* readerTables;
  TlmClassRegistry* registry;
  TlmDictionaryFactory* dictionaryFactory;
};

}  // namespace diag
