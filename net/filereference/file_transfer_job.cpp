#include "net/filereference/file_transfer_job.h"

#include "player/core/util/c_string.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

FileTransferJob::FileTransferJob(const char* fileName) : fileName_(duplicateString(fileName)) {}

FileTransferJob::~FileTransferJob() {
  QZgc::systemFree(extension_);
  QZgc::systemFree(fileName_);
}

const char* FileTransferJob::extension() {
  if (!fileName_) return nullptr;
  const char* dot = findLastChar(fileName_, '.');
  if (!dot) return nullptr;
  char* copy = duplicateString(dot);
  QZgc::systemFree(extension_);
  extension_ = copy;
  return extension_;
}

}  // namespace coreplayer
