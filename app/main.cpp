/*
 * Entry point: runs the application object and returns its exit status.
 */
#include "app/UpdatePatchApp.h"

int main(int argc, char** argv) {
  CUpdatePatchApp app;
  return app.Run(argc, argv);
}
