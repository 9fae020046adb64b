/*
 * On arm64, bridges calls that leave their variadic arguments on the stack to host functions that
 * expect them as Linux passes them. variadic_converter turns a function's name into the address of
 * a short assembly entry. A call through that address picks up a pointer to the stack slots and
 * branches to the matching C function, which either copies the slots into a fixed-length argument
 * list or formats the text itself before calling the host. Nothing is kept between calls. On other
 * processors the lookup gives null for every name.
 */
#include "variadic.h"

#include <cstring>

#if defined(__aarch64__)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pd_host.h"
#endif

namespace macho {

#if defined(__aarch64__)

namespace {

using Slots = const std::uint64_t*;  // the caller's variadic arguments, 8 bytes each

// Slots up to and including a zero (the end of an argument type list).
constexpr int kMostTypes = 10;
// Stops at the zero because the slots beyond it are not arguments. Nine types and their zero fit;
// ten non-zero values abort. The tail is zeroed since the callers pass all ten entries on.
void read_types(Slots s, std::uint64_t (&types)[kMostTypes]) {
    int i = 0;
    for (; i < kMostTypes; ++i) {
        types[i] = s[i];
        if (s[i] == 0) break;
    }
    if (i == kMostTypes) {
        std::fprintf(stderr, "macho loader: an argument type list longer than %d\n", kMostTypes);
        std::abort();
    }
    for (; i < kMostTypes; ++i) types[i] = 0;
}
#define DRAVEL_TYPES(t) int(t[0]), int(t[1]), int(t[2]), int(t[3]), int(t[4]), int(t[5]), int(t[6]), int(t[7]), \
    int(t[8]), int(t[9])

// printf's conversions with their arguments read from the slots, one at a time.
std::string format(const char* fmt, Slots s) {
    std::string out;
    // Bounds one conversion, not the whole text: a %s result is cut at 511 characters, while
    // literal text goes straight to out.
    char buf[512];
    for (const char* p = fmt; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        std::string conv = "%";
        ++p;
        while (*p && std::strchr("-+ #0", *p)) conv += *p++;
        // A '*' takes its own slot, ahead of the value's: "%-*d" with slots 5 and 42 builds "%-5"
        // and leaves 42 for the conversion.
        auto number = [&]() {
            if (*p == '*') {
                conv += std::to_string(static_cast<int>(*s++));
                ++p;
            }
            while (*p >= '0' && *p <= '9') conv += *p++;
        };
        number();
        if (*p == '.') {
            conv += *p++;
            number();
        }
        // Length modifiers are dropped from conv and only remembered as wide, as integers are
        // printed with "ll": "%zu" becomes "%llu".
        bool wide = false;
        while (*p && std::strchr("hlLqjzt", *p)) wide = wide || *p != 'h', ++p;
        const char conversion = *p ? *p++ : 's';
        const std::uint64_t v = *s++;
        if (conversion == 'c') {
            conv += conversion;
            std::snprintf(buf, sizeof buf, conv.c_str(), static_cast<int>(v));
        } else if (std::strchr("diouxX", conversion)) {
            conv += "ll";
            conv += conversion;
            // With a low half of 0xffffffff, %d must give -1 and %u 4294967295, so the sign
            // decides how the value is widened.
            const bool is_signed = conversion == 'd' || conversion == 'i';
            // a narrower argument fills only the low half of its slot
            const long long n = wide ? static_cast<long long>(v)
                                : is_signed ? static_cast<std::int32_t>(v)
                                            : static_cast<long long>(static_cast<std::uint32_t>(v));
            std::snprintf(buf, sizeof buf, conv.c_str(), n);
        } else if (std::strchr("fFeEgGaA", conversion)) {
            // A float argument is promoted to double by the caller, so the slot holds a double's
            // bits, copied rather than converted.
            double d;
            std::memcpy(&d, &v, sizeof d);
            conv += conversion;
            std::snprintf(buf, sizeof buf, conv.c_str(), d);
        } else {  // s, p
            conv += conversion;
            std::snprintf(buf, sizeof buf, conv.c_str(), reinterpret_cast<const void*>(v));
        }
        out += buf;
    }
    return out;
}

}  // namespace

extern "C" {

_class* dravel_macho_class_new(_symbol* name, pd_newmethod nm, pd_method fm, std::size_t size, int flags, int arg1,
                               Slots s) {
    std::uint64_t t[kMostTypes];
    // A zero arg1 already ends the list, so no slots follow and reading them would pick up
    // unrelated stack contents.
    if (arg1 == 0) return class_new(name, nm, fm, size, flags, 0);
    read_types(s, t);
    return class_new(name, nm, fm, size, flags, arg1, DRAVEL_TYPES(t));
}

void dravel_macho_class_addmethod(_class* c, pd_method fn, _symbol* sel, int arg1, Slots s) {
    std::uint64_t t[kMostTypes];
    if (arg1 == 0) return class_addmethod(c, fn, sel, 0);
    read_types(s, t);
    class_addmethod(c, fn, sel, arg1, DRAVEL_TYPES(t));
}

void dravel_macho_dsp_add(pd_perfroutine f, int n, Slots s) {
    constexpr int kMostWords = 8;
    if (n < 0 || n > kMostWords) {
        std::fprintf(stderr, "macho loader: dsp_add with %d words\n", n);
        std::abort();
    }
    // Words stay 64 bits wide because they may be pointers; unused ones are passed as zero.
    std::uint64_t w[kMostWords] = {};
    for (int i = 0; i < n; ++i) w[i] = s[i];
    dsp_add(f, n, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);  // the host reads n of them
}

// The finished text goes through "%s" so that a percent sign in it, as in "50%", is not read as a
// conversion again.
void dravel_macho_post(const char* fmt, Slots s) { post("%s", format(fmt, s).c_str()); }

void dravel_macho_pd_error(const void* object, const char* fmt, Slots s) {
    pd_error(object, "%s", format(fmt, s).c_str());
}

}  // extern "C"

// Each converter takes the stack pointer at entry, where the slots start, as
// the argument after the named ones and jumps on to its function.
__asm__(
    ".text\n"
    ".p2align 2\n"
    "dravel_macho_class_new_entry: mov x6, sp\n b dravel_macho_class_new\n"
    "dravel_macho_class_addmethod_entry: mov x4, sp\n b dravel_macho_class_addmethod\n"
    "dravel_macho_dsp_add_entry: mov x2, sp\n b dravel_macho_dsp_add\n"
    "dravel_macho_post_entry: mov x1, sp\n b dravel_macho_post\n"
    "dravel_macho_pd_error_entry: mov x2, sp\n b dravel_macho_pd_error\n");
// Declared only for their addresses. The labels are not global, so these declarations and the
// assembly must stay in one translation unit.
extern "C" void dravel_macho_class_new_entry();
extern "C" void dravel_macho_class_addmethod_entry();
extern "C" void dravel_macho_dsp_add_entry();
extern "C" void dravel_macho_post_entry();
extern "C" void dravel_macho_pd_error_entry();

void* variadic_converter(const char* name) {
    struct Converter {
        const char* name;
        void (*entry)();
    };
    // Names must match exactly. A new converter needs a row here, an entry label and its
    // declaration, and a function whose slot pointer is in the register the entry sets.
    static const Converter kConverters[] = {
        {"class_new", dravel_macho_class_new_entry}, {"class_addmethod", dravel_macho_class_addmethod_entry},
        {"dsp_add", dravel_macho_dsp_add_entry},     {"post", dravel_macho_post_entry},
        {"pd_error", dravel_macho_pd_error_entry},
    };
    if (std::getenv("DRAVEL_MACHO_NO_VARIADIC_CONVERSION")) return nullptr;  // to show the tests need it
    for (const Converter& c : kConverters) {
        if (std::strcmp(c.name, name) == 0) return reinterpret_cast<void*>(c.entry);
    }
    return nullptr;
}

#else

// x86_64: Darwin passes variadic arguments as Linux does.
void* variadic_converter(const char*) { return nullptr; }

#endif

}  // namespace macho
