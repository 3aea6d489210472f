/*
 * Isolates the process before GoogleTest reads its flags, then runs the tests.
 */
#include <gtest/gtest.h>

#include "testing/isolation.h"

int main(int argc, char** argv) {
  larkspire::testing::IsolateProcess();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
