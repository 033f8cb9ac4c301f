// The installer's main dialog (template 102) and, as its InstallContext, the state of an
// install run. The front end (window or console) calls its handlers; it answers through the
// DialogView. InstallDriver applies the whole patch on the caller's thread and pumps the view
// as it goes, so that Exit can ask for an abort; OnInstall shows the one outcome box.
#ifndef APP_UPDATEPATCHDLG_H_
#define APP_UPDATEPATCHDLG_H_

#include <optional>
#include <string>

#include "apply/InstallContext.h"
#include "platform/DialogView.h"

class CUpdatePatchDlg : public InstallContext, public platform::DialogEvents {
 public:
  explicit CUpdatePatchDlg(platform::DialogView* view);
  ~CUpdatePatchDlg() override;

  bool OnInitDialog() override;
  void OnInstall() override;
  void OnExit() override;
  void OnBrowse() override;

  void SetFailure(int code) override;
  void PumpMessages(int percent) override;

  // Controls <-> members: the install directory is edit control 1000.
  void DoDataExchange(bool saveAndValidate);
  void LoadInstallDir();
  // Applies the patch in m_modulePath to m_installDir. On false m_resultMessage says why.
  bool InstallDriver();

  // Caption of the boxes shown without one: the executable's name without its extension.
  void SetAppName(std::string name) { m_appName = std::move(name); }
  // Replaces the directory from the registry once the dialog is initialised.
  void SetInitialDir(std::string dir) { m_initialDir = std::move(dir); }
  // The installer file to read the patch from, instead of the running executable.
  void SetModulePath(std::string path) { m_modulePathOverride = std::move(path); }
  // What the process should end with: 0 after success, 6 for an empty directory, the
  // FailureCode of the last failure, 13 after an abort or when nothing was installed.
  int ExitStatus() const { return m_exitStatus; }

  bool m_installing = false;

 private:
  bool Fail(int code);
  bool LoadManifest(const std::string& path);
  bool ApplyVersionLists(size_t startStep, class ApplyPlan* plan);
  bool ReplaceManifest(const std::string& path);
  bool CommitVersion(const std::string& path, const std::string& version);

  platform::DialogView* m_view;
  std::string m_appName;
  std::optional<std::string> m_initialDir;
  std::optional<std::string> m_modulePathOverride;
  int m_exitStatus = kFailureCancelled;
};

#endif  // APP_UPDATEPATCHDLG_H_
