/*
 * Entry point of the installer. It parses the command line for a console switch and a starting
 * folder, then picks the window front end when allowed and available, falling back to the console.
 * It runs the dialog modally on that front end and returns the dialog's exit status, which is also
 * kept in m_exitStatus.
 */
#include "app/UpdatePatchApp.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "app/UpdatePatchDlg.h"
#include "platform/ConsoleFrontEnd.h"
#include "platform/File.h"

// Takes the text after the last slash or backslash and drops its last extension, so "/x/up.exe"
// gives "up"; a name whose only dot is its first character is kept whole.
std::string ApplicationName() {
  std::string path = platform::ExecutablePath();
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int CUpdatePatchApp::Run(int argc, char** argv) {
  bool console = false;
  std::optional<std::string> dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--console") == 0) {
      console = true;
    } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::cerr << "usage: " << ApplicationName() << " [--console] [--dir DIR]\n";
      return kUsageError;
    }
  }
  std::unique_ptr<platform::FrontEnd> frontEnd;
  // The window front end knows whether a display is there to show it.
  if (!console) frontEnd = platform::MakeWindowFrontEnd(argc, argv);
  // A null front end means the window one was refused or unavailable, so the console is used.
  if (frontEnd == nullptr) frontEnd = std::make_unique<platform::ConsoleFrontEnd>();
  CUpdatePatchDlg dialog(frontEnd.get());
  if (dir) dialog.SetInitialDir(*dir);
  frontEnd->RunModal(&dialog);
  m_exitStatus = dialog.ExitStatus();
  return m_exitStatus;
}

// Runs with no arguments, then returns false whatever the run returned.
bool CUpdatePatchApp::InitInstance() {
  char name[] = "updatepatch";
  char* argv[] = {name, nullptr};
  Run(1, argv);
  return false;
}
