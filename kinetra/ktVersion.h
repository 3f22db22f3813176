#pragma once

// The engine's release. The build reads the three numbers from here, so this is the one place to
// change them; the minor number grows with additions, the major one with breaking changes.

#define KINETRA_VERSION_MAJOR 1
#define KINETRA_VERSION_MINOR 0
#define KINETRA_VERSION_PATCH 0

// One number for preprocessor comparisons: 10203 is 1.2.3.
#define KINETRA_VERSION (KINETRA_VERSION_MAJOR * 10000 + KINETRA_VERSION_MINOR * 100 + KINETRA_VERSION_PATCH)

#define KINETRA_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define KINETRA_VERSION_TEXT(major, minor, patch) KINETRA_VERSION_TEXT_(major, minor, patch)
// "1.0.0"
#define KINETRA_VERSION_STRING \
    KINETRA_VERSION_TEXT(KINETRA_VERSION_MAJOR, KINETRA_VERSION_MINOR, KINETRA_VERSION_PATCH)
