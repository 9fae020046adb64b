// A small stand-in for the Pd host: it implements the host functions the
// plug-in imports, records what the plug-in posts and sends, and lets a test
// create objects, start audio at any rate and block size, run blocks and send
// messages. Built as a shared library (pd.dll on Windows) so that a loaded
// plug-in file resolves its host functions against it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "pd_host.h"

#if defined(_WIN32)
#define TH_API __declspec(dllexport)
#else
#define TH_API __attribute__((visibility("default")))
#endif

namespace th {

struct Arg {  // one message or creation argument
    int type;
    pd_float f;  // the host's number: a double in a 64-bit-float host
    std::string s;
};
inline Arg F(pd_float f) { return {PD_A_FLOAT, f, {}}; }
inline Arg S(const std::string& s) { return {PD_A_SYMBOL, 0.0f, s}; }

// Numbers a 64-bit-float host can send and a 32-bit one cannot, for tables that
// run in both: each must act as its nearest float, which a 32-bit host sends
// (there these constants are that float already).
constexpr double kBeyondFloat = 1e39;                      // nearest float: inf
constexpr pd_float kJustBelowOne = 1 - 1e-12;              // 1
constexpr pd_float kJustBelow48000 = 48000 - 1e-9;         // 48000
inline Arg F_beyond_float(int sign) { return F(static_cast<pd_float>(sign * kBeyondFloat)); }

struct Message {  // one message the object sent
    int outlet;
    std::string selector;
    std::vector<Arg> args;
    TH_API std::string text() const;  // as Pd's [print] shows it: "selector a b c"
};

struct MethodInfo {
    std::string selector;
    pd_method fn;
    std::vector<int> signature;
};

// How output buffers relate to input buffers at a start of audio.
enum class Buffers {
    Separate,
    Crossed,  // output 0 is input 1's memory, output 1 is input 0's (Pd does this)
    Same,     // output i is input i's memory
};
inline void PrintTo(Buffers b, std::ostream* os) {
    *os << (b == Buffers::Separate ? "Separate" : b == Buffers::Crossed ? "Crossed" : "Same");
}

// Loads a plug-in file and calls its setup function; false if either fails.
TH_API bool load_plugin(const std::string& path, const std::string& setup_name);

// A loader for plug-in files this system's own cannot load (tests/macho: a
// macOS bundle): load_plugin hands it every file that accepts(path), and it
// returns the setup function's address, or null. For the next loads.
struct ForeignLoader {
    bool (*accepts)(const std::string& path);
    void* (*load)(const std::string& path, const std::string& setup_name);
};
TH_API void set_foreign_loader(ForeignLoader loader);

// The float size the host was built for (its pd_float), or the other one: a
// host of the other size refuses every class registration, as Pd does, with
// Pd's console line, and returns no class. For the next setups.
TH_API void act_as_float_size(int bits);

// Creates an object as the host does: construct calls the class's creation
// routine; place then writes every field of the object's header, as the host
// does once the object is a box in a patch. create does both.
TH_API void* create(const std::string& class_name, const std::vector<Arg>& args = {});
TH_API void* construct(const std::string& class_name, const std::vector<Arg>& args = {});
TH_API void place(void* object);
TH_API std::size_t host_header_size();  // the header as the host lays it out
TH_API void destroy(void* object);
TH_API void send(void* object, const std::string& selector, const std::vector<Arg>& args = {});

TH_API int signal_inlets(void* object);   // the leftmost included
TH_API int signal_outlets(void* object);
TH_API int outlets(void* object);         // all, message outlets included
TH_API const std::vector<MethodInfo>* methods(const std::string& class_name);
TH_API bool has_anything_method(const std::string& class_name);
TH_API std::size_t record_size(const std::string& class_name);
TH_API int classes_named(const std::string& class_name);  // how many were registered

// Builds the chain for these objects, in this order, and calls each one's "dsp".
TH_API void start_audio(const std::vector<void*>& objects, pd_float rate, int block,
                        Buffers buffers = Buffers::Separate);
TH_API void stop_audio();
TH_API pd_sample* input(void* object, int channel);   // write before run_block
TH_API pd_sample* output(void* object, int channel);  // read after run_block
TH_API void run_block();
TH_API int chain_length();

// Called with true just before the host calls into plug-in code (setup,
// creation, freeing, methods, perform routines) and with false when that code
// calls back into the host or returns; null for none. A test's failing
// allocator arms itself with it, so that only the plug-in's own allocations fail.
TH_API void set_plugin_call_hook(void (*hook)(bool in_plugin));

TH_API std::vector<std::string>& posts();   // post lines
TH_API std::vector<std::string>& errors();  // pd_error lines
TH_API std::vector<Message>& sent();        // outlet messages
TH_API void clear_console();

}  // namespace th
