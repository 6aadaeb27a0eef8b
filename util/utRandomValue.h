#pragma once
// A setting whose value is varied at random each time it is used: a base value and
// a range of ratios of it.
//
// The texture toolpath keeps its stroke length, depth, stepover, overlap and angle
// this way, and the random texture strokes draw a new value for every stroke. Each
// draw lies between value x minRatio and value x maxRatio, spread evenly over the
// 32768 steps of the program's random generator (utRand).
//
// Stored forms: in the profile and in a parameter record under prefix + "_Value",
// prefix + "_MinRatio" and prefix + "_MaxRatio"; in an archive as int32 version 1
// followed by value, minRatio and maxRatio as doubles.
#include <string>

#include "arObject.h"

class utParameterObject;

// The program's pseudo-random generator: a linear congruential sequence
// (state = state x 214013 + 2531011 modulo 2^32, answer = bits 16..30 of the
// state), giving 0 to utRandMax. Each thread has its own sequence, which starts
// as if seeded with 1; seeding makes a sequence repeat (tests, reproducible
// textures).
inline constexpr int utRandMax = 32767;
int utRand();
void utSeedRandom(unsigned seed);

class utRandomValue : public arObject {
    AR_DECLARE_SERIAL(utRandomValue)
public:
    utRandomValue() = default;  // value 0, ratios 1 and 1
    utRandomValue(const utRandomValue& other) = default;
    utRandomValue& operator=(const utRandomValue& other) = default;
    ~utRandomValue() override = default;

    void SetValue(double v) { value = v; }
    // minRatio becomes the smaller of the two, maxRatio the maximum as given, so
    // that minRatio never lies above maxRatio: (1.5, 0.5) keeps 0.5 and 0.5.
    void SetRatios(double minimumRatio, double maximumRatio);
    // The value, then the ratios as SetRatios.
    void Set(double v, double minimumRatio, double maximumRatio);

    double GetValue() const { return value; }
    double GetMinRatio() const { return minRatio; }
    double GetMaxRatio() const { return maxRatio; }

    // 0 for a value of 0. Otherwise, with low = value x minRatio and high =
    // value x maxRatio: low when high is not above low (a negative value, equal
    // ratios), else low + (utRand() / 32767) x (high - low). Draws from the
    // generator only in that last case.
    double GetRandomValue() const;

    // The three numbers under the prefix's keys in a profile section; reading keeps
    // what a missing entry does not give. Nothing for an empty section or prefix.
    void WriteProfile(const std::string& section, const std::string& prefix) const;
    void ReadProfile(const std::string& section, const std::string& prefix);

    // The same in a parameter record; reading adds a missing parameter with the
    // current number. Nothing for a null record or an empty prefix.
    void WriteParameters(utParameterObject* parameters, const std::string& prefix) const;
    void ReadParameters(utParameterObject* parameters, const std::string& prefix);

    // Reading throws arException "utRandomValue::Serialize - wrong version" for a
    // version this program does not know.
    void Serialize(arArchive& ar) override;

private:
    double value = 0.0;
    double minRatio = 1.0;
    double maxRatio = 1.0;
};
