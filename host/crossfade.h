// The crossfade between the processed and the dry signal: the constants its
// lengths come from, here so that the tests derive theirs from the same ones.
#pragma once

// The ordinary crossfade: this long in whole blocks of the running size,
// rounded down, at least one (florn_audio.cpp). A tenth of a second follows a
// switch at once and cuts neither side.
constexpr float kFadeSeconds = 0.1f;

// At creation the block size is not known yet: the length is counted in
// blocks of 64, Pd's usual size, until the start of audio sets the ordinary
// one. Dividing by a power of two is exact: at 0.1 s this is 0.0015625f.
constexpr float kFadeBlocksPerHz = kFadeSeconds / 64.0f;

// The rate an object starts its engine at when it is given none, until the
// host's is known, and the crossfade length that goes with it.
constexpr int kDefaultRate = 44100;
constexpr int kDefaultFadeBlocks = static_cast<int>(static_cast<float>(kDefaultRate) * kFadeBlocksPerHz);

// A crossfade carried over to a new block size counts in units of 1/D of a
// block, D = kFadeUnits / F' (florn_audio.cpp): D F' stays within 2^24, where
// a float holds every integer.
constexpr int kFadeUnits = 1 << 24;
