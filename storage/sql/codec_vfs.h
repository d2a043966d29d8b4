// The page codec as a file layer: a VFS over the engine's default one, registered once, through which every
// connection opens its files. A database file with a key has its pages transformed by page_codec.h on their
// way to and from the disk; its rollback journal and its write-ahead log carry their page images the same
// way (the engine's journal and frame checksums are over the plain pages, which is what they read back);
// the engine's transient files get a throwaway key of their own. Without a key everything passes unchanged.
// Keys reach the layer out of band, by a file control on the connection or, for an attach, by a key the
// next open of that path on this thread takes; they are never part of SQL text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/sql/sql_detail.h"

struct sqlite3;

namespace coreplayer::storage {

// Registers the layer on first use and answers its name, to give to sqlite3_open_v2.
const char* codecVfsName();

// The key of the main database (an empty key gives no-key slots). On a new database it also reserves the
// codec's 32 bytes per page, which the engine applies while the file has no pages. Answers 5 while the
// main database holds a transaction. A key that opens neither the file's first page nor the first record
// of its hot journal leaves the file's pages reading as zeros and its journal and log unreadable, so that
// a wrong key can neither roll a journal back nor drop a log as empty.
int setDatabaseKey(sqlite3* db, const uint8_t* key, size_t length);

// Whether the main database has the codec's layout: at least 32 reserved bytes per page leaving a
// multiple of 16 usable (requested ones included, for a database without pages yet).
bool isDatabaseEncrypted(sqlite3* db);

// Re-encrypts the main database under `key`: its pages are copied to a temporary database (the engine's
// cache, spilling into a transient file under a throwaway key) and written back in one journaled
// transaction whose journal keeps the old key until the commit (a log is folded in first, and comes back
// after). Answers 5 inside a transaction, 102 when not encrypted, 8 when read-only, or the engine's
// failure, with the old key still in place.
int rekeyDatabase(sqlite3* db, const uint8_t* key, size_t length);

// "ATTACH ?1 AS ?2" (attachSqlDatabase) with the key handed to the layer before the attached file is first
// read; a new attached file reserves the codec's bytes. An empty key attaches without encryption.
int attachKeyedDatabase(sqlite3* db, const std::string& path, const std::string& name, const uint8_t* key,
                        size_t length, SqlDetail* detail);

}  // namespace coreplayer::storage
