// Application-wide event filters see the objects and events of every library in the process, also
// those made inside QtWebEngine, whose engine is built without run-time type information: the
// sanitizer's dynamic-type check (vptr) cannot verify those objects and would end the program on a
// sound call. Only the filters installed on the application opt out of that one check; every other
// check stays on.
#pragma once

#if defined(__clang__) || defined(__GNUC__)
#define BRIVAK_APP_WIDE_FILTER __attribute__((no_sanitize("vptr")))
#else
#define BRIVAK_APP_WIDE_FILTER
#endif
