// The state of one install run that the driver and the apply steps share: the installer's
// dialog is one, and tests can supply their own. Failures are recorded through SetFailure with
// a FailureCode, which is also the string-table id of the message the user sees.
#ifndef APPLY_INSTALLCONTEXT_H_
#define APPLY_INSTALLCONTEXT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "package/PackageFile.h"
#include "payload/ClientManifest.h"
#include "payload/PatchPayload.h"

enum FailureCode : int {
  kFailurePatch = 11,       // the patch is faulty; also an exhausted working buffer
  kFailureMemory = 12,      // no buffer for an entry's stored bytes
  kFailureCancelled = 13,   // the user confirmed Exit
  kFailureClientFile = 14,  // a package cannot be opened or written
  kFailureDiskSpace = 15,   // not enough room for a loose file
  kFailureDiskWrite = 16,   // writing to disk failed
  kFailureClient = 17,      // wrong install path, or the client is damaged
  kFailureVersion = 18,     // the versions do not match
  kFailureUpToDate = 19,    // nothing newer than the client
};

class InstallContext {
 public:
  virtual ~InstallContext() = default;

  // Loads the FailureCode's message into m_resultMessage.
  virtual void SetFailure(int code) = 0;
  // Shows `percent` and lets the user act (Exit may set m_abortRequested).
  virtual void PumpMessages(int percent) = 0;

  // Progress accumulates in single precision, each addition computed in double; the bar shows
  // the truncated percentage, so a long run may end at 99.
  void AdvanceProgress(float share) {
    m_progress = static_cast<float>(static_cast<double>(m_progress) + share);
  }
  int ProgressPercent() const { return static_cast<int>(static_cast<double>(m_progress) * 100.0); }
  void PumpProgress() { PumpMessages(ProgressPercent()); }

  // Working buffers sized from stored lengths; null when memory is exhausted. Virtual so that
  // tests can exhaust it.
  virtual std::unique_ptr<uint8_t[]> AllocateBuffer(size_t size) const;

  std::string m_installDir;
  std::string m_modulePath;
  PatchPayload m_payload;
  ClientManifest m_manifest;
  PackageFile m_package;
  std::string m_openPackagePath;  // empty when no package was switched to
  char m_packageCode[kStrCodeSize] = {};
  float m_progress = 0;
  bool m_abortRequested = false;
  std::string m_resultMessage;
};

enum class StoredResult { kOk, kNoMemory, kFailed };

// Reads a payload file's stored bytes into a buffer of exactly its size (at least one byte).
// A size that the installer file cannot hold fails before anything is allocated.
StoredResult ExtractStored(const InstallContext& context, const PayloadFile& file,
                           std::unique_ptr<uint8_t[]>* bytes);

#endif  // APPLY_INSTALLCONTEXT_H_
