#pragma once

#if defined(_WIN32)
// The module-definition file names the DLL's exports and fixes their ordinals.
#define GETCODE_EXPORT
#else
#define GETCODE_EXPORT __attribute__((visibility("default")))
#endif
