// 32-bit float WAV files, as Pd's [soundfiler] reads and writes them.
#pragma once

#include <string>

#include "signals.h"

namespace testsig {

bool write_wav(const std::string& path, const Stereo& s, int rate);
// 16-bit PCM, for tools that read nothing else; samples are clipped to [-1, 1).
bool write_wav16(const std::string& path, const Stereo& s, int rate);
// Reads a stereo 32-bit float or 16-bit PCM file; false if it is neither.
bool read_wav(const std::string& path, Stereo& s);

}  // namespace testsig
