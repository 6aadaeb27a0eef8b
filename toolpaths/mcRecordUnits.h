#pragma once
// Records store lengths in the units of the job that saved them; reading into a
// job of the other units scales them.

// The factor that brings a length stored in `storedInMM` units into the job's
// `jobInMM` units: 1 when they agree.
inline double StoredLengthFactor(bool storedInMM, bool jobInMM) {
    if (storedInMM == jobInMM) return 1.0;
    return storedInMM ? 0.03937007874 : 25.4;
}
