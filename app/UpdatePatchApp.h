// The application object: picks the front end (the window, or the console when asked with
// --console or when there is no display), runs the dialog modally, and turns its outcome into
// the process's exit status.
//
//   updatepatch [--console] [--dir DIR]
//
// Exit status: 0 after success, 6 for an empty directory, the FailureCode (11 to 19) after a
// failure, 13 after an abort or when nothing was installed, 2 for a bad command line.
#ifndef APP_UPDATEPATCHAPP_H_
#define APP_UPDATEPATCHAPP_H_

#include <string>

// The executable's file name without its extension: the caption of boxes shown without one.
std::string ApplicationName();

class CUpdatePatchApp {
 public:
  static constexpr int kUsageError = 2;

  // Runs the installer and returns the process's exit status.
  int Run(int argc, char** argv);
  // The window front end with no arguments; false, as the process ends with the dialog.
  bool InitInstance();

 private:
  int m_exitStatus = 0;
};

#endif  // APP_UPDATEPATCHAPP_H_
