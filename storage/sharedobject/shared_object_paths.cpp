// The path builder works on the relative path (starting "/" + domain) and prefixes a root only at the end,
// after the climbing check, escaping and splitting have seen exactly the text that becomes the file name.
#include "storage/sharedobject/shared_object_paths.h"

#include <cstring>
#include <vector>

#include "net/url/url_resolution.h"
#include "platform/host/files/file_manager.h"
#include "player/core/util/c_string.h"
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_file.h"
#include "storage/sharedobject/shared_object_list.h"
#include "vm/gc/platform.h"

namespace coreplayer::storage {

namespace {

constexpr const char* kSharedObjectsDirectory = "#SharedObjects";
constexpr const char* kRandomAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr size_t kLongPath = 256;

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && compareNoCaseN(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

bool containsNoCase(const std::string& text, const std::string& part) {
  std::string a = text;
  std::string b = part;
  for (char& c : a) c = lowerAscii(c);
  for (char& c : b) c = lowerAscii(c);
  return a.find(b) != std::string::npos;
}

// Appends one "/" unless the left side ends with one, and drops up to two leading "/" of the right side.
void join(std::string& left, const std::string& right) {
  size_t skip = 0;
  while (skip < 2 && skip < right.size() && right[skip] == '/') ++skip;
  if (left.empty() || left.back() != '/') left += '/';
  left.append(right, skip, std::string::npos);
}

std::string joined(std::string left, const std::string& right) {
  join(left, right);
  return left;
}

// The length of a leading bracketed IPv6 literal without a port ("[...]" at the start), else 0.
size_t ipv6LiteralLength(const std::string& text) {
  if (text.empty() || text[0] != '[') return 0;
  size_t close = text.find(']');
  if (close == std::string::npos) return 0;
  if (close + 1 < text.size() && text[close + 1] == ':') return 0;
  return close + 1;
}

bool isDirectoryPrefix(std::string prefix, std::string text) {
  if (prefix.empty() || prefix[0] != '/') prefix.insert(prefix.begin(), '/');
  if (prefix.back() != '/') prefix += '/';
  if (text.empty() || text[0] != '/') text.insert(text.begin(), '/');
  if (text.back() != '/') text += '/';
  return startsWithNoCase(text, prefix);
}

std::string withoutQuery(const std::string& url) {
  size_t q = url.find('?');
  return q == std::string::npos ? url : url.substr(0, q);
}

UrlResolution parsedUrl(const std::string& text) {
  VexilString url(withoutQuery(text).c_str());
  UrlResolution::canonicalizeIpHost(&url);
  return UrlResolution(url.c_str(), nullptr, false);
}

// The length of a separator at i ("/", "\", %2f, %5c), else 0.
size_t separatorAt(const std::string& p, size_t i) {
  if (p[i] == '/' || p[i] == '\\') return 1;
  if (p[i] == '%' && i + 2 < p.size() + 0 && i + 2 <= p.size() - 1) {
    std::string e = {lowerAscii(p[i + 1]), lowerAscii(p[i + 2])};
    if (e == "2f" || e == "5c") return 3;
  }
  return 0;
}

// The number of dots of a component made only of dots (".", %2e, %u002e, %c0%ae), else -1.
int32_t dotCount(const std::string& component) {
  int32_t dots = 0;
  size_t i = 0;
  std::string c;
  for (char ch : component) c += lowerAscii(ch);
  while (i < c.size()) {
    if (c[i] == '.') {
      i += 1;
    } else if (c.compare(i, 3, "%2e") == 0) {
      i += 3;
    } else if (c.compare(i, 6, "%u002e") == 0) {
      i += 6;
    } else if (c.compare(i, 6, "%c0%ae") == 0) {
      i += 6;
    } else {
      return -1;
    }
    ++dots;
  }
  return dots;
}

// A ".." may only climb back out of a component entered below the domain directory.
bool climbsOut(const std::string& path) {
  int32_t depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= path.size();) {
    size_t sep = i < path.size() ? separatorAt(path, i) : 1;
    if (!sep) {
      ++i;
      continue;
    }
    std::string component = path.substr(start, i - start);
    int32_t dots = dotCount(component);
    if (dots == 2) {
      if (depth < 2) return true;
      --depth;
    } else if (!component.empty() && dots != 1) {
      ++depth;
    }
    i += sep;
    start = i;
  }
  return false;
}

// Every byte 0x80 or above as high nibble, "#", low nibble; a text made only of such bytes stays.
std::string escapeHighBytes(const std::string& text) {
  bool allHigh = !text.empty();
  for (unsigned char c : text) allHigh = allHigh && c >= 0x80;
  if (allHigh) return text;
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += hex[c >> 4];
      out += '#';
      out += hex[c & 15];
    }
  }
  return out;
}

// Walking from the end, a component that reaches 32 characters gets "#/" before its last 31.
std::string splitLongComponents(const std::string& text) {
  std::string reversed;
  int32_t count = 0;
  for (size_t i = text.size(); i-- > 0;) {
    char c = text[i];
    if (c == '/') {
      count = 0;
    } else if (++count == 32) {
      reversed += '/';
      reversed += '#';
      count = 2;
    }
    reversed += c;
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

std::string hex8(uint32_t v) {
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%08X", v);
  return buffer;
}

std::string extensionOf(bool remote, bool secure) {
  if (secure) return remote ? ".ssr" : ".ssl";
  return remote ? ".sor" : ".sol";
}

// A file of the extension under directory whose tag 3 is the storage key; the highest hexadecimal file
// number seen there in *highest.
bool findHashedFile(host::CTFileManager& files, const std::string& directory, const std::string& extension,
                    const std::string& storageKey, std::string* found, uint32_t* highest) {
  host::DirectoryEntry entry;
  std::unique_ptr<host::DirectoryEnumerator> listing = files.openDirectory(directory, &entry);
  bool hit = false;
  for (bool more = listing != nullptr; more; more = files.readDirectory(*listing, &entry)) {
    if (entry.kind != 0 || entry.name.size() <= extension.size() ||
        !equalsNoCase(entry.name.c_str() + entry.name.size() - extension.size(), extension.c_str())) {
      continue;
    }
    std::string stem = entry.name.substr(0, entry.name.size() - extension.size());
    char* end = nullptr;
    unsigned long number = std::strtoul(stem.c_str(), &end, 16);
    if (end && *end == 0 && number > *highest && number <= 0xFFFFFFFFul) *highest = uint32_t(number);
    if (hit) continue;
    std::string file = joined(directory, entry.name);
    std::vector<uint8_t> bytes;
    uint32_t length = 0;
    std::string key;
    if (files.readEntireFile(file, &bytes, &length) && length <= uint32_t(INT32_MAX) &&
        readSharedObjectStorageKey(bytes.data(), int32_t(length), &key) &&
        equalsNoCase(key.c_str(), storageKey.c_str())) {
      *found = file;
      hit = true;
    }
  }
  return hit;
}

// Step 16: existing files, and hashed names for long paths.
void resolveExisting(SharedObjectList& list, bool persistent, const std::string& extension,
                     SharedObjectPaths* out) {
  host::CTFileManager& files = list.files();
  if (!persistent || out->path.size() < kLongPath) {
    out->storageKey.clear();
    if (persistent) {
      if (files.exists(out->path)) {
        out->existingPath = out->path;
      } else if (files.exists(out->legacyPath)) {
        out->existingPath = out->legacyPath;
      }
    }
    return;
  }
  const std::string hashed = hashedDirectoryName(out->storageKey);
  const std::string directory = joined(out->domainDir, hashed);
  uint32_t highest = 0;
  std::string found;
  if (findHashedFile(files, directory, extension, out->storageKey, &found, &highest)) {
    out->path = found;
    out->existingPath = found;
    return;
  }
  if (out->legacyPath.size() < kLongPath) {
    if (files.exists(out->legacyPath)) out->existingPath = out->legacyPath;
  } else {
    uint32_t legacyHighest = 0;
    std::string legacyFound;
    if (findHashedFile(files, joined(out->legacyDomainDir, hashed), extension, out->storageKey, &legacyFound,
                       &legacyHighest)) {
      out->legacyPath = legacyFound;
      out->existingPath = legacyFound;
    } else {
      out->legacyPath.clear();
      out->existingPath.clear();
    }
  }
  out->path = joined(directory, hex8(highest + 1) + extension);
  if (out->existingPath.empty() && files.exists(out->path)) out->existingPath = out->path;
}

// The vendor's settings pages: "/" + domain + path with the vendor's domain and a path under /pub/central.
bool isVendorSettingsLocation(SharedObjectList& list, const std::string& relative) {
  std::string rest = relative;
  while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  size_t slash = rest.find('/');
  std::string domain = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
  const std::string& vendor = list.settings.vendorSettingsDomain;
  bool vendorDomain = equalsNoCase(domain.c_str(), vendor.c_str()) ||
                      (domain.size() > vendor.size() && domain[domain.size() - vendor.size() - 1] == '.' &&
                       equalsNoCase(domain.c_str() + domain.size() - vendor.size(), vendor.c_str()));
  return vendorDomain && startsWithNoCase(path, "/pub/central");
}

bool isProtectedDirectory(SharedObjectList& list, const std::string& directory) {
  for (int which : {1, 0}) {
    std::string root;
    createSharedObjectDirectory(&root, which, list);
    if (!root.empty() && startsWithNoCase(directory, root)) {
      return isVendorSettingsLocation(list, directory.substr(root.size()));
    }
  }
  return false;
}

// Deletes a directory's files and subdirectories, never following a link; true when any deletion succeeded.
bool deleteTree(SharedObjectList& list, const std::string& directory) {
  if (isProtectedDirectory(list, directory)) return false;
  host::CTFileManager& files = list.files();
  bool any = false;
  std::vector<std::string> plainFiles;
  host::DirectoryEntry entry;
  std::unique_ptr<host::DirectoryEnumerator> listing = files.openDirectory(directory, &entry);
  for (bool more = listing != nullptr; more; more = files.readDirectory(*listing, &entry)) {
    if (entry.kind == 2 || entry.kind == 3) continue;
    std::string item = joined(directory, entry.name);
    if (entry.kind == 1) {
      any = deleteTree(list, item) || any;
    } else {
      plainFiles.push_back(item);
    }
  }
  listing.reset();
  for (const std::string& file : plainFiles) any = files.deleteFile(file) || any;
  return files.deleteDirectory(directory) || any;
}

int64_t treeUsage(SharedObjectList& list, const std::string& directory, const std::string& excluded) {
  if (isProtectedDirectory(list, directory)) return 0;
  host::CTFileManager& files = list.files();
  int64_t total = 0;
  host::DirectoryEntry entry;
  std::unique_ptr<host::DirectoryEnumerator> listing = files.openDirectory(directory, &entry);
  for (bool more = listing != nullptr; more; more = files.readDirectory(*listing, &entry)) {
    if (entry.kind == 2 || entry.kind == 3) continue;
    std::string item = joined(directory, entry.name);
    if (entry.kind == 1) {
      total += treeUsage(list, item, excluded);
      continue;
    }
    if (!excluded.empty() && equalsNoCase(item.c_str(), excluded.c_str())) continue;
    int64_t size = 0;
    if (files.getFileSize(item, &size)) total += size < 1024 ? 1024 : size;
  }
  return total;
}

bool buildDummyPaths(SharedObjectList& list, const std::string& url, SharedObjectPaths* out) {
  return buildSharedObjectPath(list, nullptr, &url, nullptr, nullptr, "dummy", true, out, false);
}

}  // namespace

bool applicationStorageDirectory(host::CTFileManager& files, const std::string& applicationId,
                                 const std::string& publisherId, std::string* out) {
  std::string support;
  if (applicationId.empty() || !files.getApplicationSupportDirectory(&support)) return false;
  std::string name = applicationId;
  if (!publisherId.empty()) name += "." + publisherId;
  *out = joined(joined(support, name), "Local Store");
  return true;
}

void createSharedObjectDirectory(std::string* out, int32_t which, SharedObjectList& list) {
  out->clear();
  host::CTFileManager& files = list.files();
  if (list.legacyRoot.empty()) {
    std::string documents;
    if (!files.documentsDirectory(&documents)) return;
    list.legacyRoot = documents;
  }
  if (which == 0) {
    *out = list.legacyRoot;
    return;
  }
  if (list.storageRoot.empty()) {
    const std::string base = joined(list.legacyRoot, kSharedObjectsDirectory);
    if (!files.createDirectory(base)) return;
    std::string found;
    host::DirectoryEntry entry;
    std::unique_ptr<host::DirectoryEnumerator> listing = files.openDirectory(base, &entry);
    for (bool more = listing != nullptr; more; more = files.readDirectory(*listing, &entry)) {
      if (entry.kind == 1 && entry.name.size() == 8) {
        found = entry.name;
        break;
      }
    }
    if (found.empty()) {
      uint8_t bytes[8];
      // The random source has no weaker fallback: without it there is no storage root.
      if (!QZgc::getRandomBytes(bytes, sizeof bytes)) return;
      for (uint8_t b : bytes) found += kRandomAlphabet[b & 31];
    }
    const std::string root = joined(base, found);
    if (!files.createDirectory(root)) return;
    list.storageRoot = root;
  }
  *out = list.storageRoot;
}

bool isValidSharedObjectName(const std::string& text) {
  if (text.empty() || text.size() > 0xFFFF) return false;
  size_t start = ipv6LiteralLength(text);
  static const char kRefused[] = "~&\\;:\"',<>? #";
  for (size_t i = start; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || std::strchr(kRefused, c)) return false;
  }
  if (text.find("//") != std::string::npos) return false;
  if (text.compare(0, 3, "../") == 0 || text.find("/../") != std::string::npos) return false;
  return true;
}

std::string hashedDirectoryName(const std::string& storageKey) {
  uint32_t first = 0;
  uint32_t second = 0;
  for (char ch : storageKey) {
    uint32_t v = static_cast<unsigned char>(lowerAscii(ch));
    first = ((first << 5) | (first >> 27)) + v;
    second = ((second << 6) | (second >> 26)) + v;
  }
  return "##" + hex8(first) + hex8(second);
}

bool buildSharedObjectPath(SharedObjectList& list, const SharedObjectContext* context,
                           const std::string* explicitUrl, const std::string* remoteUri,
                           const std::string* localPath, const std::string& name, bool persistent,
                           SharedObjectPaths* out, bool secure) {
  // 1. The page and root URLs and the local kind.
  std::string pageText;
  std::string rootText;
  int32_t localKind = 0;
  if (explicitUrl && startsWithNoCase(*explicitUrl, "file://")) {
    pageText = rootText = "file:///";
    localKind = *explicitUrl == "file:///local" ? 1 : *explicitUrl == "file:///localWithNet" ? 2 : 0;
  } else if (explicitUrl) {
    pageText = rootText = *explicitUrl;
  } else if (context) {
    pageText = context->url;
    rootText = context->rootUrl;
    localKind = context->sandboxType;
  } else {
    return false;
  }
  // 2. Parsed forms.
  UrlResolution page = parsedUrl(pageText);
  UrlResolution root = parsedUrl(rootText);
  const bool remote = remoteUri != nullptr && !remoteUri->empty();
  UrlResolution remoteUrl;
  // 3. A remote URI must be of the RTMP kind with a valid path.
  if (remote) {
    remoteUrl = UrlResolution(withoutQuery(*remoteUri).c_str(), nullptr, false);
    if (remoteUrl.getHost().length() == 0) remoteUrl = UrlResolution(remoteUri->c_str(), &root, true);
    std::string remotePath = remoteUrl.path.c_str();
    if (remoteUrl.kind != UrlResolution::kRtmp || remotePath.empty() ||
        !isValidSharedObjectName(remotePath.substr(1))) {
      return false;
    }
  }
  const bool hasLocal = localPath != nullptr && !localPath->empty();
  // 4. The outputs start clear; the key with "/".
  *out = {};
  out->key = "/";
  std::string relative;
  // 5. Roots.
  std::string root0;
  std::string root1;
  const bool contextStorage = context && !context->storageRoot.empty();
  if (persistent) {
    if (contextStorage) {
      root0 = root1 = context->storageRoot;
    } else {
      createSharedObjectDirectory(&root0, 0, list);
      createSharedObjectDirectory(&root1, 1, list);
    }
    if (root0.empty() || root1.empty()) return false;
  }
  const std::string& vendor = list.settings.vendorSettingsDomain;
  // 6. The domain part.
  if (startsWithNoCase(page.path.c_str(), "/vexilplayer/") && context && !context->privileged) {
    VexilString domain;
    page.getDomainName(&domain, explicitUrl != nullptr || context->exactDomain);
    if (equalsNoCase(domain.c_str(), vendor.c_str())) return false;
  }
  if (context && !context->storageDomainDir.empty()) {
    join(relative, context->storageDomainDir);
    join(out->key, context->storageKeyPrefix.empty() ? std::string("error") : context->storageKeyPrefix);
  } else {
    std::string domain;
    if (page.kind == UrlResolution::kLocalFile) {
      domain = localKind == 2 ? "#localWithNet" : "localhost";
    } else {
      VexilString name8;
      page.getDomainName(&name8, explicitUrl != nullptr || !context || context->exactDomain);
      domain = name8.c_str();
      if (!domain.empty() && domain[0] == '[') {
        for (char& c : domain) c = c == ':' ? '_' : c;
      } else if (domain.find(':') != std::string::npos) {
        domain = "[" + domain + "]";
        for (char& c : domain) c = c == ':' ? '_' : c;
      }
      if (domain == "localhost") domain = "#localhost";
    }
    join(relative, domain);
    join(out->key, domain);
  }
  // 7.
  const std::string domainPart = relative;
  // 8. The name and its stored form.
  if (!isValidSharedObjectName(name)) return false;
  std::string stored = name;
  size_t literal = ipv6LiteralLength(stored);
  for (size_t i = 0; i < literal; ++i) stored[i] = stored[i] == ':' ? '_' : stored[i];
  for (;;) {
    if (stored.compare(0, 1, "/") == 0) {
      stored.erase(0, 1);
    } else if (stored.compare(0, 2, "./") == 0) {
      stored.erase(0, 2);
    } else {
      break;
    }
  }
  if (stored.find('/') != std::string::npos) stored.insert(stored.begin(), '#');
  join(out->key, stored);
  // 9. The content path.
  std::string pagePath = page.path.c_str();
  if (page.kind == UrlResolution::kLocalFile || page.kind == UrlResolution::kAppStorage) {
    std::string content = pagePath;
    for (int i = 0; i < 2 && !content.empty() && content[0] == '/'; ++i) content.erase(0, 1);
    size_t slash = content.find('/');
    content = slash == std::string::npos ? std::string() : content.substr(slash + 1);
    bool useLocal = hasLocal;
    if (!hasLocal) {
      join(relative, content);
    } else if (isDirectoryPrefix(*localPath, content)) {
      join(relative, *localPath);
    } else if (isDirectoryPrefix(*localPath, page.url.c_str())) {
      join(relative, content);
      useLocal = false;
    } else {
      return false;
    }
    if (remote) {
      join(out->key, remoteUrl.path.c_str());
      join(relative, remoteUrl.path.c_str());
    } else if (useLocal) {
      join(out->key, parsedUrl(*localPath).path.c_str());
    } else {
      join(out->key, content);
    }
  } else {
    std::string local;
    if (hasLocal) {
      local = parsedUrl(*localPath).path.c_str();
      if (!isDirectoryPrefix(local, pagePath)) return false;
    }
    const std::string appended = hasLocal ? local : pagePath;
    join(relative, appended);
    if (remote) {
      join(out->key, remoteUrl.path.c_str());
      join(relative, remoteUrl.path.c_str());
    } else {
      join(out->key, appended);
    }
  }
  // 10. Name and extension.
  const std::string extension = extensionOf(remote, secure);
  join(relative, stored);
  relative += extension;
  // 11. No climbing out of the domain directory.
  if (climbsOut(relative)) return false;
  // 12.
  out->storageKey = relative;
  out->oldestPath = joined(root0, relative);
  // 13, 14. Escaping and splitting.
  const std::string domainStored = splitLongComponents(escapeHighBytes(domainPart));
  const std::string relativeStored = splitLongComponents(escapeHighBytes(relative));
  // 15.
  out->legacyDomainDir = joined(root0, domainStored);
  out->domainDir = joined(root1, domainStored);
  out->legacyPath = joined(root0, relativeStored);
  out->path = joined(root1, relativeStored);
  // 16.
  resolveExisting(list, persistent, extension, out);
  // 18. The vendor's settings location.
  if (context && !context->privileged) {
    std::string key = out->key;
    while (!key.empty() && key[0] == '/') key.erase(0, 1);
    if (startsWithNoCase(key, vendor) && containsNoCase(key, "vexilplayer")) return false;
  }
  return true;
}

bool deleteSharedObjects(SharedObjectList& list, const std::string& url) {
  if (url == "file:///") {
    bool a = deleteSharedObjects(list, "file:///local");
    bool b = deleteSharedObjects(list, "file:///localWithNet");
    return a || b;
  }
  SharedObjectPaths paths;
  if (!buildDummyPaths(list, url, &paths)) return false;
  bool any = deleteTree(list, paths.legacyDomainDir);
  any = deleteTree(list, paths.domainDir) || any;
  // Live objects of the domain write their files again at their next flush.
  for (SharedObjectCore* core = list.head; core; core = core->next) {
    if (equalsNoCase(core->domainDir.c_str(), paths.domainDir.c_str())) core->dirty = true;
  }
  return any;
}

int32_t sharedObjectDiskUsageOf(SharedObjectList& list, const std::string& domainDir,
                                const std::string& excluded) {
  int64_t total = treeUsage(list, domainDir, excluded);
  return total < 0 ? 0 : total > INT32_MAX ? INT32_MAX : int32_t(total);
}

int32_t sharedObjectDiskUsage(SharedObjectList& list, const std::string& url) {
  if (url == "file:///") {
    int64_t sum = int64_t(sharedObjectDiskUsage(list, "file:///local")) +
                  sharedObjectDiskUsage(list, "file:///localWithNet");
    return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
  }
  SharedObjectPaths paths;
  if (!buildDummyPaths(list, url, &paths)) return 0;
  return sharedObjectDiskUsageOf(list, paths.domainDir, {});
}

}  // namespace coreplayer::storage
