#pragma once

#include <QtGlobal>

// The product version as an executable's version information holds it: two 32-bit words, the
// major and minor number in the high and low half of the first, the release and build number
// in those of the second.
struct TProductVersion {
    quint32 MS = 0;
    quint32 LS = 0;
};

// What asking the running executable for its version information gave.
struct TVersionInfo {
    enum class State {
        Missing,    // the executable carries none
        Unreadable, // it carries some, but it could not be read
        Read,
    };
    State state = State::Missing;
    TProductVersion product;
};

// On Windows the version resource the build wrote into the executable; elsewhere the program's
// version numbers compiled into it.
TVersionInfo ReadExecutableVersionInfo();
