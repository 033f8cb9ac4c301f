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
// The power-loss model follows POSIX: File::Flush makes that file's data durable, and only
// SyncParentDirectory makes a create, rename or delete in that folder durable (a flushed new file
// whose folder was never synced is gone after Restart). At Restart every file changed since its
// last Flush gets back the bytes it had then (or when the first change after Arm came), and the
// unsynced creates, renames and deletes are undone, newest first. Meant for small test files:
// the journal keeps whole copies.
//
// A crash test loops over the call indexes of a dry run:
//   { fault::ScopedFault dry({Fault::kNone}); RunScenario(); n = fault::MutatingCalls(); }
//   for (uint64_t i = 1; i <= n; ++i) {
//     SetUp();
//     { fault::ScopedFault crash({Fault::kCrash, i, true}); RunScenario(); }  // Restart here
//     CheckRecovered();
//   }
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
  kShort,     // the Nth mutating call, when it is a Write, writes half its bytes and reports that
              // short count as success; any other call fails
  kDiskFull,  // writes from the Nth mutating call on fail (other calls work); FreeSpace reports 0
              // once N-1 calls have passed, so N = 1 is a disk full from the start
  kCrash,     // the Nth mutating call and every later one fail
};

struct FaultPlan {
  Fault fault = Fault::kNone;
  uint64_t at_call = 0;     // 1-based index of the mutating call that the fault hits; 0: none
  bool power_loss = false;  // with kCrash: Restart() discards what was not durable
};

namespace fault {

// Starts counting mutating calls from zero under `plan`, dropping any earlier plan unrestarted.
void Arm(const FaultPlan& plan);
// Ends the fault; after a crash in power-loss mode it first rolls the disk back to its durable
// state. Open handles from before the crash must not be used afterwards. Harmless when unarmed.
void Restart();
// Mutating calls seen since Arm() (still readable after Restart, until the next Arm); a dry run
// with Fault::kNone counts the calls of a scenario.
uint64_t MutatingCalls();
// True from the crash until Restart().
bool Crashed();
// Crashes here, between calls, as if the next mutating call had been the crash point; for a test
// that cuts the power at a place it chooses rather than by call count. Needs an armed kCrash
// plan (at_call 0 lets nothing else crash it); does nothing otherwise.
void CrashNow();

// Arms on construction and restarts on destruction, so that a failing assertion that leaves the
// scope early cannot leave the seam armed for the next test.
class ScopedFault {
 public:
  explicit ScopedFault(const FaultPlan& plan) { Arm(plan); }
  ~ScopedFault() { Restart(); }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;
};

}  // namespace fault
}  // namespace platform

#endif  // PLATFORM_FAULTINJECTION_H_
