// 32-bit float WAV files, as Pd's [soundfiler] reads and writes them.
#pragma once

#include <string>

#include "signals.h"

namespace testsig {

bool write_wav(const std::string& path, const Stereo& s, int rate);
// Reads a stereo 32-bit float file; false if it is not one.
bool read_wav(const std::string& path, Stereo& s);

}  // namespace testsig
