// What the tests may expect of permission bits. Linux files have them; Windows files have only the
// read-only flag (private data rests on the per-user folder's access list), so mode checks apply
// to the Linux build alone and tests about modes alone say that they were skipped.
#pragma once

#include <gtest/gtest.h>

namespace brivak::test {

#if defined(_WIN32)
inline constexpr bool kPosixFileModes = false;
#else
inline constexpr bool kPosixFileModes = true;
#endif

}  // namespace brivak::test

#define BRIVAK_SKIP_WITHOUT_FILE_MODES()                             \
  do {                                                               \
    if (!::brivak::test::kPosixFileModes) {                          \
      GTEST_SKIP() << "this system's files have no permission bits"; \
    }                                                                \
  } while (false)
