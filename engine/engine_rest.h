#pragma once

// Smoothed ratio after a reset: 1 means "no gain change" while the smoother
// rises, where 0 would make 1/ratio - 1 huge and boost the first samples.
constexpr float kSmoothRatioRest = 1.0f;
