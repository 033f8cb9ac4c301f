/*
 * Turns one manifest entry into a change to the package held in the context. A '-' entry marks the
 * package entry deleted. Any other entry has its stored blob looked up in the payload, copied out
 * by ExtractStored and inflated by UnpackBlock. The result is then written with ReplaceEntry or
 * AddEntry. Each failing stage records its own FailureCode through Fail and returns false.
 */
#include "apply/ApplyToPackage.h"

#include <memory>

#include "Packs/PackedBlock.h"

namespace {

bool Fail(InstallContext* context, int code) {
  context->SetFailure(code);
  return false;
}

}  // namespace

bool ApplyToPackage(const FileEntry& entry, InstallContext* context, const std::string& packagePath,
                    float step) {
  const std::string fullPath = context->m_installDir + entry.name;
  // The stem is packagePath without its last four characters. With install dir "C:\g", entry
  // "\data\gfx\tex\a.dds" and packagePath "C:\g\data\gfx.pak", the stem is "C:\g\data\gfx" and
  // innerName becomes "\tex\a.dds".
  const size_t stemLength = packagePath.size() >= 4 ? packagePath.size() - 4 : 0;
  const std::string innerName = fullPath.size() > stemLength ? fullPath.substr(stemLength) : "";
  PackageFile& package = context->m_package;

  // A deletion spends the whole step at once and never checks m_abortRequested.
  if (entry.op == '-') {
    package.MarkEntryDeleted(innerName);  // an entry the package lacks is already gone
    context->AdvanceProgress(step);
    context->PumpProgress();
    return true;
  }

  const PayloadFile* stored = context->m_payload.Find(entry.name + ".enz");
  if (stored == nullptr) return Fail(context, kFailurePatch);
  std::unique_ptr<uint8_t[]> bytes;
  switch (ExtractStored(*context, *stored, &bytes)) {
    case StoredResult::kOk:
      break;
    case StoredResult::kNoMemory:
      return Fail(context, kFailureMemory);
    case StoredResult::kFailed:
      return Fail(context, kFailurePatch);
  }
  std::vector<uint8_t> content;
  if (!UnpackBlock(bytes.get(), stored->size, true, &content)) return Fail(context, kFailurePatch);
  // Frees the stored bytes before the package write, so only the inflated content stays held.
  bytes.reset();

  context->AdvanceProgress(step / 2);
  context->PumpProgress();
  // Checked after the pump, because PumpMessages is where Exit can set the flag, and before any
  // package call.
  if (context->m_abortRequested) return Fail(context, kFailureCancelled);

  const uint32_t size = static_cast<uint32_t>(content.size());
  // FindEntry is only consulted on an open package, and -1 means absent, so a missing entry is
  // added rather than replaced.
  const bool written = package.IsOpen() && package.FindEntry(innerName) != -1
                           ? package.ReplaceEntry(innerName, content.data(), size)
                           : package.AddEntry(innerName, content.data(), size);
  if (!written) return Fail(context, kFailureClientFile);
  context->AdvanceProgress(step / 2);
  context->PumpProgress();
  return true;
}
