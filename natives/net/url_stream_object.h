// The native half of URLStream: `URLStreamObject`, an event dispatcher whose body arrives through a
// `URLStreamLoader` (the stream client of one load over the platform provider) into a `URLStreamDataInput`
// (a byte queue read with the typed reads of a byte array). A load is checked when it is asked for, queued,
// started on the player thread after the running script returned, checked against the requester's access
// rules, and then reports "open", a "progress" per block, "httpStatus" and "complete" (or "ioError", or
// "securityError"). A redirect to another domain holds the bytes that arrive until its check passed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "natives/events/event_dispatcher_object.h"
#include "net/loader/url_stream_provider.h"
#include "player/core/util/chunked_byte_queue.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/data_stream.h"

namespace coreplayer {

class CocoaURLStreamProvider;
class SecurityCheckRequest;
class SecurityContext;
class URLRequestObject;
class URLStreamObject;

// The read side of one load: the bytes received and not read yet. While held (a redirect waits for its
// access check) nothing is readable.
class URLStreamDataInput final : public korvex::DataInput {
 public:
  explicit URLStreamDataInput(korvex::StreamToplevel* toplevel) : toplevel_(toplevel) {}
  korvex::StreamToplevel* toplevel() const override { return toplevel_; }
  uint32_t available() const override;
  // EOFError 2030 for a non-empty read while held or beyond the available bytes.
  void read(void* buffer, uint32_t count) override;
  // False when memory runs out.
  bool append(const uint8_t* bytes, uint32_t count) { return queue_.write(bytes, count); }
  // The announced length caps how far the queue's capacity doubles.
  void setExpectedLength(int64_t length) { queue_.setLimit(length); }
  // Drops every queued byte.
  void discard() { queue_.reset(); }

  bool held = false;

 private:
  ChunkedByteQueue queue_;
  korvex::StreamToplevel* toplevel_;
};

// The client of one URL stream load. It keeps its object alive (a counted reference, traced as an exact
// root) while the transfer runs; the provider owns it and destroys it when the provider goes.
class URLStreamLoader final : public URLStreamProvider::Callback, public QZgc::GCRoot {
 public:
  URLStreamLoader(QZgc::GC* gc, URLStreamObject* object, SecurityContext* context);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  CocoaURLStreamProvider* provider() const { return provider_; }
  void setProvider(CocoaURLStreamProvider* provider) { provider_ = provider; }
  // The object lets go of the load: no event of it reaches the object any more, and the transfer ends
  // (unless the completion hook runs, which releases the transfer itself).
  void detachFromObject();
  // The object is being destroyed (only when the collector tears everything down).
  void objectDestroyed() { object_ = nullptr; }
  bool cancelled() const;
  // The URL asked for (and, after a redirect, the URL the redirect reports): the redirected flag of the
  // status event compares the response URL with it.
  const std::string& finalUrlText() const { return finalUrl_; }
  void setFinalUrlText(std::string text) { finalUrl_ = std::move(text); }
  URLStreamObject* object() const { return object_; }
  // The signed library cache's file for the request's digest: the start reads it whole, instead of any
  // transfer and check, and the load completes with nothing to read.
  void setCachedPath(std::string path) { cachedPath_ = std::move(path); }
  // Whether the object listened for "httpResponseStatus" when the load began: each response then reports
  // its status, URL and headers at once.
  void setReportsResponseStatus(bool on) { reportsResponseStatus_ = on; }
  // The answer of the start's or a redirect's access check.
  void securityChecked(bool allowed, bool headersChecked);

  // ---- the provider's callback
  void destroy() override;
  void start() override;
  void reportRefused(const char* text) override;
  bool prepareStart() override;
  void applyResponseHeaders() override;
  void responseStarted(int64_t length) override;
  bool finalUrl(const char* text) override;
  void dataReceived(const uint8_t* bytes, size_t length) override;
  void completed() override;
  void failed() override;
  // The provider closes: the object loses its loader.
  void detach() override;

 private:
  ~URLStreamLoader() override;
  // Submits an access check of `url` for the load's context; a redirect's check holds the data meanwhile.
  void submitCheck(const std::string& url, bool redirect);
  // Cancels and releases the provider (the registry deletes it, and with it this loader).
  void releaseProvider();

  URLStreamObject* object_ = nullptr;  // counted by hand
  QZgc::GCMember<SecurityContext> context_;
  CocoaURLStreamProvider* provider_ = nullptr;
  std::string finalUrl_;
  std::string cachedPath_;
  bool reportsResponseStatus_ = false;
  bool insideCompletion_ = false;
  bool released_ = false;
};

class URLStreamObject : public EventDispatcherObject {
 public:
  // IOError 2029 "This URLStream object does not have a stream opened."
  static constexpr int32_t kNotOpenError = 2029;

  URLStreamObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~URLStreamObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The script method: see url_stream_natives.cpp.
  void load(URLRequestObject* request);
  // Detaches the loader, drops the data input and the request.
  void closeStream();
  // The data input, IOError 2029 without one.
  URLStreamDataInput* openInput();

  // ---- what the loader reports (player thread)
  void dispatchOpen();
  void dispatchProgress();
  void dispatchHttpStatus();
  void onLength(int64_t length);
  void onData(const uint8_t* bytes, size_t length);
  void onComplete();
  void onError();
  void onSecurityRefused(bool headersChecked, const char* targetUrl);
  // A passed redirect check releases the bytes that arrived meanwhile.
  void releaseHeldData();

  std::unique_ptr<URLStreamDataInput> dataInput;
  int32_t readObjectDepth = 0;
  URLStreamLoader* loader = nullptr;             // not owned: the loader holds this object
  QZgc::RCMember<korvex::ScriptObject> request;  // the URLRequestObject of the current load
  uint32_t endian = korvex::DataIOBase::kBigEndian;
  uint32_t objectEncoding = 3;
  uint32_t bytesLoaded = 0;
  uint32_t bytesTotal = 0;
  bool completePending = false;
  // The security context's URL of the load (for the refusal texts) and the URL asked for.
  std::string contextUrl;
  std::string targetUrl;
};

// A new URLStream's instance procedure (the platform library's glue reaches it through url_request_glue.h).
korvex::ScriptObject* createURLStreamObjectInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
