// The install run: read the patch appended to the installer, check the client's version and
// manifest, merge the lists of every step still needed into one plan, create the plan's new
// packages, put a new manifest in place, apply every file entry, and record the new version.
// The first failure stops the run; what was done stays done, each package committed or left
// for its next Open to restore, and the version file still names the old version, so that the
// next run starts the same steps again and ends where an uninterrupted run would have.
#include <memory>
#include <new>
#include <vector>

#include "Packs/PackedBlock.h"
#include "app/ClientVersion.h"
#include "app/UpdatePatchDlg.h"
#include "apply/ApplyFileEntry.h"
#include "apply/ApplyPlan.h"
#include "apply/InstallPaths.h"
#include "apply/StagedFile.h"
#include "payload/BinaryFile.h"
#include "platform/File.h"

namespace {

// Names outside the install directory are refused before anything is changed.
bool PlanStaysInside(const ApplyPlan& plan) {
  for (const NewPackageEntry& package : plan.newPackages) {
    if (!IsContainedFolder(package.directory) || !IsContainedFileName(package.name)) {
      return false;
    }
  }
  for (const FileEntry& file : plan.files) {
    if (!IsContainedEntryName(file.name)) return false;
  }
  return true;
}

std::string ParentOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

bool CUpdatePatchDlg::Fail(int code) {
  SetFailure(code);
  return false;
}

bool CUpdatePatchDlg::LoadManifest(const std::string& path) {
  if (!platform::Exists(path) || !m_manifest.Load(path)) return false;
  for (const ManifestEntry& entry : m_manifest.entries) {
    if (!IsContainedFolder(entry.folder) || !IsContainedFileName(entry.fileName)) return false;
  }
  return true;
}

bool CUpdatePatchDlg::ApplyVersionLists(size_t startStep, ApplyPlan* plan) {
  const std::vector<std::string>& versions = m_payload.versions;
  for (size_t s = startStep; s < versions.size(); ++s) {
    std::string name = "\\" + versions[s] + ".lst";
    if (m_payload.Find(name) == nullptr) name = "\\" + versions[s] + ".inf";
    const PayloadFile* list = m_payload.Find(name);
    if (list == nullptr) return Fail(kFailurePatch);
    std::unique_ptr<uint8_t[]> bytes;
    if (ExtractStored(*this, *list, &bytes) != StoredResult::kOk) return Fail(kFailurePatch);
    const bool read = s == startStep ? ParseFirstList(name, plan, bytes.get(), list->size)
                                     : MergeList(name, list->size, plan, bytes.get());
    if (!read) return Fail(kFailurePatch);
  }
  return true;
}

bool CUpdatePatchDlg::ReplaceManifest(const std::string& path) {
  const PayloadFile* stored = m_payload.Find("\\res.pak.enz");
  if (stored == nullptr) return true;
  std::unique_ptr<uint8_t[]> bytes;
  if (ExtractStored(*this, *stored, &bytes) != StoredResult::kOk) return Fail(kFailurePatch);
  // A blob that does not inflate to its length must not replace a working manifest.
  std::vector<uint8_t> content;
  if (!UnpackBlock(bytes.get(), stored->size, true, &content)) {
    return Fail(kFailurePatch);
  }
  StagedFile file(path);
  if (!file.Create() || !file.Write(content.data(), static_cast<uint32_t>(content.size())) ||
      !file.Commit()) {
    return Fail(kFailureDiskWrite);
  }
  return true;
}

bool CUpdatePatchDlg::CommitVersion(const std::string& path, const std::string& version) {
  WriteClientVersion(path, version);
  // The writer reports nothing; reading the field back (for reading only, so that the check
  // itself cannot fail for want of write access) tells whether the new version is recorded.
  BinaryFile file;
  file.Open(path, platform::Access::kRead, platform::Share::kRead,
            platform::Disposition::kOpenExisting);
  char field[kClientVersionFieldSize + 1] = {};
  ResultCode code = kResultOk;
  file.Seek(kClientVersionOffset, &code);
  if (code == kResultOk) file.Read(kClientVersionFieldSize, field, &code);
  if (!file.IsOpen() || code != kResultOk || version != field) return Fail(kFailureDiskWrite);
  return true;
}

bool CUpdatePatchDlg::InstallDriver() {
  m_abortRequested = false;
  m_openPackagePath.clear();
  // A package whose commit failed in an earlier run is still open: commit it now, or Open
  // would refuse it as already open.
  if (!m_package.Close()) return Fail(kFailureDiskWrite);

  // Steps 1 to 5: the patch, its package code, the client's version.
  if (!m_payload.Load(m_modulePath)) return Fail(kFailurePatch);
  m_payload.DecodePackageCode(m_packageCode);
  const std::string versionPath = m_installDir + "\\config.patch";
  std::string clientVersion;
  switch (ReadClientVersion(versionPath, &clientVersion)) {
    case ClientVersionResult::kOk:
      break;
    case ClientVersionResult::kNotFound:
      return Fail(kFailureClient);
    case ClientVersionResult::kBadFile:
      return Fail(kFailureVersion);
  }
  size_t startStep = 0;
  switch (SelectStartStep(clientVersion, m_payload.needVersion, m_payload.versions, &startStep)) {
    case StartStepResult::kOk:
      break;
    case StartStepResult::kClientTooOld:
      return Fail(kFailureVersion);
    case StartStepResult::kNothingNewer:
      return Fail(kFailureUpToDate);
    case StartStepResult::kNoVersions:
      return Fail(kFailurePatch);
  }

  // Steps 6 to 9: the client manifest, the plan, the product check.
  const std::string manifestPath = m_installDir + "\\res.pak";
  if (!LoadManifest(manifestPath)) return Fail(kFailureClient);
  ApplyPlan plan;
  if (!ApplyVersionLists(startStep, &plan)) return false;
  if (HasProgramId(m_manifest.programId) && HasProgramId(plan.programId) &&
      m_manifest.programId != plan.programId) {
    return Fail(kFailureClient);
  }
  if (!PlanStaysInside(plan)) return Fail(kFailurePatch);

  const uint32_t total = static_cast<uint32_t>(plan.NewPackageCount() + plan.FileCount());
  if (total != 0) {
    m_progress = 0;
    const float step = 1.0f / static_cast<float>(total);

    // Step 11: the new packages, empty.
    for (const NewPackageEntry& entry : plan.newPackages) {
      const std::string path = m_installDir + entry.directory + "\\" + entry.name;
      PackageFile package;
      if (!platform::CreateDirectories(ParentOf(path)) ||
          package.Create(path, entry.flag != 0 ? 1 : 0, m_packageCode) != kPackageOk ||
          !package.Close()) {
        return Fail(kFailureDiskWrite);
      }
      AdvanceProgress(step);
      PumpProgress();
      if (m_abortRequested) return Fail(kFailureCancelled);
    }

    // Steps 12 and 13: a new client manifest, and the manifest read again either way.
    if (!ReplaceManifest(manifestPath)) return false;
    if (!LoadManifest(manifestPath)) return Fail(kFailureClient);

    // Step 14: every file entry, in plan order.
    for (const FileEntry& entry : plan.files) {
      if (!ApplyFileEntry(entry, this, step)) {
        m_package.Close();
        return false;
      }
      PumpProgress();
      if (m_abortRequested) {
        SetFailure(kFailureCancelled);
        m_package.Close();
        return false;
      }
    }
  }

  // Step 15: commit the open package, then record the newest version.
  if (!m_package.Close()) return Fail(kFailureDiskWrite);
  return CommitVersion(versionPath, m_payload.versions.back());
}
