/*
 * Starts the application and returns Run's result as exit status.
 */
#include "app/shell_app.h"

int main(int argc, char** argv) {
  return larkspire::app::Run(argc, argv);
}
