// Where shared objects live: the storage roots (the documents directory, and its "#SharedObjects" directory
// with the 8-character name found again by listing at every start), the path builder with its rules for
// names, domains, content paths, escaping, long components and long paths (hashed file names whose tag 3
// holds the relative path), and the domain-wide delete and disk usage behind deleteAll and getDiskUsage.
#pragma once

#include <cstdint>
#include <string>

namespace host {
class CTFileManager;
}

namespace coreplayer::storage {

class SharedObjectList;

// What the path builder reads of the creating security context; the creating native fills it from the
// context and its sandbox policy.
struct SharedObjectContext {
  std::string url;
  std::string rootUrl;
  int32_t sandboxType = 0;
  bool privileged = false;
  // The domain name is the exact host (else the superdomain), by the context's version rule.
  bool exactDomain = true;
  // The application sandbox's own storage (empty when the policy gives none): the root directory (the
  // application storage directory), the domain directory and the key prefix.
  std::string storageRoot;
  std::string storageDomainDir;
  std::string storageKeyPrefix;
};

struct SharedObjectPaths {
  std::string key;
  std::string path;
  std::string legacyPath;
  std::string existingPath;
  std::string legacyDomainDir;
  std::string domainDir;
  std::string oldestPath;
  std::string storageKey;
};

// <home>/Library/Application Support/<app id>[.<publisher id>]/Local Store.
bool applicationStorageDirectory(host::CTFileManager& files, const std::string& applicationId,
                                 const std::string& publisherId, std::string* out);

// Root 0 (which 0) or root 1 (which 1) from the list's cache, computed and cached on first success; empty
// on any failure (no documents directory, a directory that cannot be made, a random source that fails).
void createSharedObjectDirectory(std::string* out, int32_t which, SharedObjectList& list);

// Non-empty; no control character and none of ~ & \ ; : " ' , < > ? space #; no "//"; no climbing "../"
// at the start or after a "/". A leading bracketed IPv6 literal is skipped. Names of 65536 bytes or more
// are refused.
bool isValidSharedObjectName(const std::string& text);

// Fills the paths of a shared object, or answers false for a refused input (bad name, bad remote URI, a
// local path outside the content's path, a climbing path, the vendor's settings location, no storage root).
bool buildSharedObjectPath(SharedObjectList& list, const SharedObjectContext* context,
                           const std::string* explicitUrl, const std::string* remoteUri,
                           const std::string* localPath, const std::string& name, bool persistent,
                           SharedObjectPaths* out, bool secure);

// The two words of the hashed file name of a long path.
std::string hashedDirectoryName(const std::string& storageKey);

// deleteAll and getDiskUsage of one URL ("file:///" stands for both local sandboxes).
bool deleteSharedObjects(SharedObjectList& list, const std::string& url);
int32_t sharedObjectDiskUsage(SharedObjectList& list, const std::string& url);
// The bytes under a domain directory, every file counted as at least 1024, protected directories and the
// excluded file (ASCII case ignored) skipped; clamped to 0..2^31-1.
int32_t sharedObjectDiskUsageOf(SharedObjectList& list, const std::string& domainDir,
                                const std::string& excluded);

}  // namespace coreplayer::storage
