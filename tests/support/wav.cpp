#include "wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <fstream>
#include <vector>

namespace testsig {

namespace {

void put32(std::ofstream& f, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    f.write(reinterpret_cast<const char*>(b), 4);
}
void put16(std::ofstream& f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    f.write(reinterpret_cast<const char*>(b), 2);
}
std::uint32_t get32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void put_header(std::ofstream& f, std::size_t frames, int rate, int format, int bits) {
    const std::uint32_t frame_bytes = 2 * bits / 8;
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(frames * frame_bytes);
    f.write("RIFF", 4);
    put32(f, 36 + data_bytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, static_cast<std::uint16_t>(format));
    put16(f, 2);
    put32(f, static_cast<std::uint32_t>(rate));
    put32(f, static_cast<std::uint32_t>(rate) * frame_bytes);
    put16(f, static_cast<std::uint16_t>(frame_bytes));
    put16(f, static_cast<std::uint16_t>(bits));
    f.write("data", 4);
    put32(f, data_bytes);
}

bool write_wav(const std::string& path, const Stereo& s, int rate) {
    std::ofstream f(path, std::ios::binary);
    put_header(f, s.left.size(), rate, 3, 32);  // IEEE float
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        f.write(reinterpret_cast<const char*>(&s.left[i]), 4);  // little-endian hosts only
        f.write(reinterpret_cast<const char*>(&s.right[i]), 4);
    }
    return static_cast<bool>(f);
}

bool write_wav16(const std::string& path, const Stereo& s, int rate) {
    std::ofstream f(path, std::ios::binary);
    put_header(f, s.left.size(), rate, 1, 16);  // PCM
    auto sample = [&](float v) {
        const float c = v < -1.0f ? -1.0f : (v > 32767.0f / 32768.0f ? 32767.0f / 32768.0f : v);
        put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32768.0f))));
    };
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        sample(s.left[i]);
        sample(s.right[i]);
    }
    return static_cast<bool>(f);
}

bool read_wav(const std::string& path, Stereo& s) {
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    int channels = 0, bits = 0, format = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = get32(&b[at + 4]);
        const unsigned char* body = &b[at + 8];
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16) {
            format = get16(body);
            channels = get16(body + 2);
            bits = get16(body + 14);
            if (format == 0xFFFE && size >= 26) format = get16(body + 24);  // extensible
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            if (channels == 2 && format == 1 && bits == 16) {
                const std::size_t frames = std::min<std::size_t>(size, b.size() - at - 8) / 4;
                s.left.resize(frames);
                s.right.resize(frames);
                for (std::size_t i = 0; i < frames; ++i) {
                    s.left[i] = static_cast<std::int16_t>(get16(body + 4 * i)) / 32768.0f;
                    s.right[i] = static_cast<std::int16_t>(get16(body + 4 * i + 2)) / 32768.0f;
                }
                return true;
            }
            if (format != 3 || channels != 2 || bits != 32) return false;
            const std::size_t frames = std::min<std::size_t>(size, b.size() - at - 8) / 8;
            s.left.resize(frames);
            s.right.resize(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                std::memcpy(&s.left[i], body + 8 * i, 4);
                std::memcpy(&s.right[i], body + 8 * i + 4, 4);
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace testsig
