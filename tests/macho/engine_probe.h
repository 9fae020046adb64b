// The engine (dravel.h) as compiled for one target, behind one C function: a
// fresh engine at the rate with the settings, run over the input in blocks of
// `block` frames (the last one shorter); returns 0.
#pragma once

extern "C" int dravel_engine_probe(int rate, float att, float rel, float ratio, float thresh, int block,
                                   const float* in0, const float* in1, float* out0, float* out1, int frames);
