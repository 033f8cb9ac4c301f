// Test-only control of the file seam (File.h): make a chosen mutating call fail, fall short or
// find the disk full, or "crash" the process at a chosen call.
//
// Mutating calls are counted from Arm(): every Write, Flush, Truncate, RenameFile, DeleteFile,
// CreateDirectories, SyncParentDirectory and every Open that may create or change a file (write
// access or CreateAlways). A crash at call N makes that call and every later one fail as if the
// process were gone; reads keep working so that a test can look, but nothing more reaches the
// disk. In power-loss mode Restart() then discards what the crash would have lost: data written
// since each file's last Flush, and creates, renames and deletes whose folder was not synced.
//
// Unused, the seam costs one predictable branch per call. Not thread-safe: tests drive it from
// one thread.
#ifndef PLATFORM_FAULTINJECTION_H_
#define PLATFORM_FAULTINJECTION_H_

#include <cstdint>

namespace platform {

enum class Fault {
  kNone,
  kFail,      // the Nth mutating call fails, later calls work
  kShort,     // the Nth mutating call, when it is a Write, writes half its bytes and reports it
  kDiskFull,  // the Nth mutating call and all later writes fail; FreeSpace reports 0 from then on
  kCrash,     // the Nth mutating call and every later one fail
};

struct FaultPlan {
  Fault fault = Fault::kNone;
  uint64_t at_call = 0;     // 1-based index of the mutating call that the fault hits
  bool power_loss = false;  // with kCrash: Restart() discards what was not durable
};

namespace fault {

// Starts counting mutating calls from zero under `plan`.
void Arm(const FaultPlan& plan);
// Ends the fault; after a crash in power-loss mode it first rolls the disk back to its durable
// state. Open handles from before the crash must not be used afterwards.
void Restart();
// Mutating calls seen since Arm(); a dry run with Fault::kNone counts the calls of a scenario.
uint64_t MutatingCalls();
bool Crashed();

}  // namespace fault
}  // namespace platform

#endif  // PLATFORM_FAULTINJECTION_H_
