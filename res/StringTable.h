// The executable's string table: every user-visible text of the installer, by id (0 to 19).
// Ids 11 to 19 double as the FailureCodes whose messages they are.
#ifndef RES_STRINGTABLE_H_
#define RES_STRINGTABLE_H_

#include <string>

namespace res {

enum StringId : int {
  kIdsNotice = 0,         // the notice line, control 1003
  kIdsCaption = 1,        // the dialog caption
  kIdsBrowse = 2,         // button 1001
  kIdsInstall = 3,        // button IDOK
  kIdsExit = 4,           // button IDCANCEL
  kIdsRegistryKey = 5,    // key of the install directory under HKEY_LOCAL_MACHINE
  kIdsGameNotFound = 6,   // Install pressed with an empty directory
  kIdsSucceeded = 7,      // the success box
  kIdsFailed = 8,         // caption of the failure box
  kIdsConfirmExit = 9,    // Exit pressed during an install
  kIdsChooseFolder = 10,  // title of the folder browser
};

// Replaces *text with the string `id`; false (and *text untouched) when the table has none.
bool LoadString(int id, std::string* text);
// The string `id`, or empty when the table has none.
std::string String(int id);

}  // namespace res

#endif  // RES_STRINGTABLE_H_
