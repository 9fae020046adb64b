// Reads a fuzzer's bytes as a sequence of choices; past the end every read is 0.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }

    // Mostly the values that break things, sometimes any bit pattern.
    float number() {
        static const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 4.0f, -20.0f, 100.0f, 1e4f,
                                        1e30f, -1e30f, 3e38f, -3e38f, 1e-40f, 3.4e38f,
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        std::numeric_limits<float>::quiet_NaN(), 48000.0f, 2147483648.0f,
                                        // 2^65 and the float below it, and twice each (halved for one channel)
                                        0x1p65f, 0x1.fffffep64f, 0x1p66f, 0x1.fffffep65f};
        const std::uint8_t how = byte();
        if (how < 160) return special[how % (sizeof special / sizeof special[0])];
        std::uint32_t bits = static_cast<std::uint32_t>(u16()) | (static_cast<std::uint32_t>(u16()) << 16);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // Selectors: the control paths and words the object knows, partial paths,
    // and arbitrary texts (long ones, "%" and bytes above 127 included).
    std::string text() {
        static const char* known[] = {"att", "rel", "ratio", "thresh", "active", "bang", "",
                                      "dravel/att", "/dravel/att", "/left/dravel/ratio", "left/dravel/rel",
                                      "dravel", "/att", "tt", "dsp", "signal", "%s%n%x", "\xc3\xa9t\xe9",
                                      "dravel/thresh/x", "/", "gain"};
        const std::uint8_t how = byte();
        if (how < 200) return known[how % (sizeof known / sizeof known[0])];
        std::string t;
        const int length = how == 255 ? 5000 : byte() % 40;
        for (int i = 0; i < length; ++i) t += static_cast<char>(byte() | 1);  // no NUL inside
        return t;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};
