// The settings section "ClassVol": the class sets and volume ranges that the
// class-sets window keeps and the rate table reads.
#pragma once

#include <string>

inline constexpr const char* kClassVolSection = "ClassVol";

// The standard lists the window's "Set Standard" buttons write.
inline constexpr int kStandardClassSets = 10;
inline constexpr int kStandardVolumeRanges = 6;
extern const char* const kStandardClassSet[kStandardClassSets];
extern const char* const kStandardMinVol[kStandardVolumeRanges];
extern const char* const kStandardMaxVol[kStandardVolumeRanges];

// The value stored under key ("chkCS(3)", "txtMinVol(2)", ...), or def. Until
// the window has saved anything the standard lists stand there, ticked, so
// that a first run has working class sets and volume ranges.
std::string ClassVol_Setting(const std::string& key, const std::string& def);
