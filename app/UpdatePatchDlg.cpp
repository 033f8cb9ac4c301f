/*
 * Handles the dialog's events and turns each install outcome into the dialog's exit status.
 * OnInitDialog fills the captions from the string table, reads the install directory from the
 * registry and lets a preset directory replace it. OnInstall reads the edit field, locks Install
 * and Browse while InstallDriver runs, and then ends one of three ways: success closes the dialog,
 * a confirmed abort closes it as cancelled, and a failure shows m_resultMessage and leaves it
 * open. Exit can be clicked during a run because PumpMessages processes pending events.
 */
#include "app/UpdatePatchDlg.h"

#include "app/UpdatePatchApp.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "res/StringTable.h"

namespace {

// Fits at most 259 characters plus the terminator, so a 260-character value fails the checks below
// and leaves the field empty.
constexpr uint32_t kRegistryBufferSize = 260;
constexpr const char* kInstallDirValue = "InstallDir";
constexpr const char* kWarnCaption = "Warn";

}  // namespace

CUpdatePatchDlg::CUpdatePatchDlg(platform::DialogView* view)
    : m_view(view), m_appName(ApplicationName()) {}

CUpdatePatchDlg::~CUpdatePatchDlg() {
  // A run always closes its package; this catches an object torn down mid-run.
  m_package.Close();
}

// True copies the edit control into m_installDir; false copies the member into the control.
void CUpdatePatchDlg::DoDataExchange(bool saveAndValidate) {
  if (saveAndValidate) {
    m_installDir = m_view->ControlText(platform::kIdInstallDir);
  } else {
    m_view->SetControlText(platform::kIdInstallDir, m_installDir);
  }
}

bool CUpdatePatchDlg::OnInitDialog() {
  DoDataExchange(false);
  m_installing = false;
  m_view->SetCaption(res::String(res::kIdsCaption));
  m_view->SetControlText(platform::kIdNotice, res::String(res::kIdsNotice));
  m_view->SetControlText(platform::kIdInstall, res::String(res::kIdsInstall));
  m_view->SetControlText(platform::kIdBrowse, res::String(res::kIdsBrowse));
  m_view->SetControlText(platform::kIdExit, res::String(res::kIdsExit));
  // The registry is read first so that a directory given through SetInitialDir wins over it.
  LoadInstallDir();
  if (m_initialDir) {
    m_installDir = *m_initialDir;
    DoDataExchange(false);
  }
  return true;
}

void CUpdatePatchDlg::LoadInstallDir() {
  platform::RegistryKey key;
  // If the key is missing, the directory keeps whatever it held before.
  if (!key.OpenLocalMachine(res::String(res::kIdsRegistryKey))) return;
  char buffer[kRegistryBufferSize] = {};
  uint32_t type = platform::kRegNone;
  // In and out: passes the buffer's capacity and gets back the byte count written. An empty value
  // (size 0) is accepted as an empty text.
  uint32_t size = sizeof buffer;
  // Only a whole, terminated text is a directory; anything else leaves the field empty.
  if (key.QueryValue(kInstallDirValue, &type, buffer, &size) == platform::RegStatus::kOk &&
      (type == platform::kRegSz || type == platform::kRegExpandSz) &&
      (size == 0 || buffer[size - 1] == '\0')) {
    m_installDir = buffer;
    m_view->SetControlText(platform::kIdInstallDir, m_installDir);
  }
  key.Close();
}

void CUpdatePatchDlg::OnInstall() {
  DoDataExchange(true);
  // Only an empty field is caught here; a field of blanks goes on to the run.
  if (m_installDir.empty()) {
    m_view->ShowMessage(res::String(res::kIdsGameNotFound), m_appName,
                        platform::MessageButtons::kOk);
    // The string id doubles as the exit status, which the tests see as 6.
    m_exitStatus = res::kIdsGameNotFound;
    return;
  }
  // Read on every run, so an override set after construction still applies.
  m_modulePath = m_modulePathOverride ? *m_modulePathOverride : platform::ExecutablePath();
  m_installing = true;
  // Disabled before the run because PumpMessages dispatches clicks mid-run; a second Install must
  // not re-enter.
  m_view->EnableControl(platform::kIdInstall, false);
  m_view->EnableControl(platform::kIdBrowse, false);
  if (InstallDriver()) {
    m_exitStatus = 0;
    m_view->ShowMessage(res::String(res::kIdsSucceeded), m_appName, platform::MessageButtons::kOk);
    m_view->EndDialog(false);
  } else if (m_abortRequested) {
    m_exitStatus = kFailureCancelled;
    // No box is shown for an abort; true marks the dialog as cancelled.
    m_view->EndDialog(true);
  } else {
    // The exit status stays as SetFailure left it.
    m_view->ShowMessage(m_resultMessage, res::String(res::kIdsFailed),
                        platform::MessageButtons::kOk);
  }
  // Runs on every path, including after EndDialog.
  m_installing = false;
  m_view->EnableControl(platform::kIdInstall, true);
  m_view->EnableControl(platform::kIdBrowse, true);
}

void CUpdatePatchDlg::OnExit() {
  // When idle, Exit closes at once and the status keeps its initial kFailureCancelled.
  if (!m_installing) {
    m_view->EndDialog(true);
    return;
  }
  if (m_view->ShowMessage(res::String(res::kIdsConfirmExit), kWarnCaption,
                          platform::MessageButtons::kOkCancel) == platform::MessageResult::kOk) {
    // The dialog is not closed here; OnInstall closes it once InstallDriver returns.
    m_abortRequested = true;
  }
}

void CUpdatePatchDlg::OnBrowse() {
  std::string chosen = m_view->BrowseForFolder(res::String(res::kIdsChooseFolder), m_installDir);
  // An empty choice means the picker was cancelled, and the directory is kept.
  if (chosen.empty()) return;
  m_installDir = chosen;
  DoDataExchange(false);
}

void CUpdatePatchDlg::SetFailure(int code) {
  // The code is a string id; a code with no string changes neither the message nor the status.
  if (res::LoadString(code, &m_resultMessage)) m_exitStatus = code;
}

void CUpdatePatchDlg::PumpMessages(int percent) {
  m_view->SetProgress(percent);
  m_view->ProcessPendingEvents();
}
