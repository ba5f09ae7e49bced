// Sessions on a test machine, with drop files built byte by byte.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "doorlib/door.h"
#include "tests/support/drop_files.h"
#include "tests/support/test_machine.h"

namespace testing_support {}  // namespace testing_support
