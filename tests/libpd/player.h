// One Pd instance of libpd playing a patch with [dravel~] in it, block by block,
// as an app embedding Pd does: audio in and out through libpd, messages to a
// receiver in the patch, and what the objects send back and print, per instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libpd_api.h"
#include "signals.h"

namespace lpd {

constexpr int kBlock = 64;  // one libpd tick

struct Timed {  // a message to the object before block `block`
    int block;
    std::string selector;
    std::vector<float> args;
};

// A second [dravel~] in a patch of its own, opened before block `from` and
// closed before block `to`, while the instance plays; its audio goes to the
// instance's outputs 3 and 4. Its receivers are second-in and second-out.
struct Added {
    std::string args;             // the box's arguments after "dravel~"
    std::vector<Timed> schedule;  // in blocks of the instance, from <= block < to
    int from = 0, to = 0;         // to == from: none
};

struct Plan {
    std::string name;             // names the instance's folder
    int rate;                     // the instance's audio rate
    std::uint32_t seed;           // of its input, testsig::music
    std::string args;             // of its main [dravel~], read from dravel-in, reporting to dravel-out
    std::vector<Timed> schedule;  // messages to it
    int blocks;                   // how long it plays before the test frees it
    Added added;
};

// Everything the instance's console and receivers got, line by line.
struct Console {
    std::string name;                   // the instance's plan, before each line echoed to stderr
    std::vector<std::string> lines;     // printed, "error: ..." for errors
    std::vector<std::string> messages;  // "receiver: selector args..." as sent to a bound name
    std::string partial;                // a printed line not yet ended
};

// Once per process: the hooks, then libpd itself.
void init_libpd();
// How many times the plug-in announced itself in this process, in any instance.
int announcements();

class Player {
public:
    // Makes the instance on the calling thread and opens the main patch in it.
    Player(const Plan& plan, const std::string& dir);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player();

    void use();   // the instance current on this thread, its console the hooks' sink
    void step();  // the messages and objects due before the next block, then the block
    bool playing() const { return block_ < plan_.blocks; }
    void query();  // after the last block: a bang and two queries to the main object
    void free_instance();

    const Plan& plan() const { return plan_; }
    const Console& console() const { return console_; }
    std::vector<std::string> messages_to(const std::string& receiver) const;
    const testsig::Stereo& input() const { return in_; }
    const testsig::Stereo& main_output() const { return main_out_; }
    const testsig::Stereo& added_output() const { return added_out_; }  // every block played

private:
    void send(const char* receiver, const Timed& m);

    Plan plan_;
    std::string dir_;
    libpd_instance* instance_ = nullptr;
    void* added_patch_ = nullptr;
    int block_ = 0;
    Console console_;
    testsig::Stereo in_, main_out_, added_out_;
};

// What the object must give: the same plug-in file and messages in the test
// host, by the reference program, on the same libc. The main object's output
// over the whole input, or the added one's over its blocks.
bool reference_main(const Player& p, const std::string& dir, testsig::Stereo& out);
bool reference_added(const Player& p, const std::string& dir, testsig::Stereo& out);

}  // namespace lpd
