// A file-reference transfer job (an upload or a download of one file). So far the job holds what its
// extension query needs: the file name as an owned 8-bit string and the last extension it handed out.
#pragma once

namespace coreplayer {

class FileTransferJob {
 public:
  // A copy of the name is kept (null for a job without a name).
  explicit FileTransferJob(const char* fileName);
  ~FileTransferJob();
  FileTransferJob(const FileTransferJob&) = delete;
  FileTransferJob& operator=(const FileTransferJob&) = delete;

  const char* fileName() const { return fileName_; }
  // The name's text from its last "." to the end, the dot included; null without a name or a dot. The job
  // keeps the answer: it stays valid until the next query or the job's end, and the caller does not free it.
  const char* extension();

 private:
  char* fileName_ = nullptr;
  char* extension_ = nullptr;
};

}  // namespace coreplayer
