// Writing Pd patches from tests, and running them in headless Pd: the Pd under
// test, which may be another version on another libc or machine.
#pragma once

#include <string>
#include <vector>

#include "signals.h"

namespace pdtest {

// The Pd under test and how to run our own programs on the same system. Read
// from the file that DRAVEL_PD_TARGET names (lines "key=value", see
// targets.cmake); without it, the Pd this build found, run directly.
struct Target {
    std::string name;              // names the test's folders
    std::string runner;            // shell words before Pd: a loader line, an emulator
    std::string pd;                // the Pd binary
    std::string pd_flags;          // after Pd's usual headless flags
    std::string plugin_dir;        // the folder with the plug-in built for this Pd, on Pd's path
    std::string plugin;            // that plug-in file, for the reference
    std::string reference;         // pd_reference built for this Pd's machine
    std::string reference_runner;  // shell words before it, for the same libc as Pd's
    std::string pd_version;        // as the package names it: 0.55.2
    std::string libc;              // the C library Pd runs on: 2.41
    std::string reference_libc;    // the one our programs run on: Pd's, or one proven to give its bits
    std::string math;              // the engine's mathematics on it: fdlibm, correctly_rounded, system
    std::string pd_plugin;         // the plug-in file Pd loads (another flavour than plugin's, in Pd64)
    enum class Tabwrite {
        Zeroes,       // [tabwrite~] stores tiny, huge and non-finite values as 0
        Keeps,        // every value (arm64)
        KeepsFinite,  // every finite value, inf and NaN as 0 (64-bit-float Pd; denormals and -0 arrive as +0)
    } tabwrite = Tabwrite::Zeroes;

    bool multichannel() const;    // Pd 0.54 and later
    bool verbose_unasked() const;  // before 0.52 Pd prints its verbose log lines without -verbose
    float recorded(float v) const;  // what a recording of v through [tabwrite~] holds
};
const Target& target();

// Boxes are numbered in the order they are added, as in the file.
class Patch {
public:
    int obj(const std::string& text);  // an object box: "dravel~ left"
    int msg(const std::string& text);  // a message box; write ; , $ as \; \, \$
    void connect(int from, int outlet, int to, int inlet);
    bool write(const std::string& path) const;

private:
    std::vector<std::string> lines_;
    int boxes_ = 0;
};

struct Run {
    int status;                      // exit status, -1 if it did not exit normally
    std::vector<std::string> lines;  // the console (stderr), line by line
};

// pd -nrt -nosound -nogui -noprefs -stderr -batch, with the plug-in's folder on
// the path, the given flags, and the patch opened, in the Pd under test; runner
// (valgrind, say) goes in front of the whole command.
Run run_pd(const std::string& patch, const std::vector<std::string>& flags = {},
           const std::string& runner = "");
// Any shell command, its stdout and stderr together.
Run run_shell(const std::string& command);
// One of our test programs, as built for the Pd's machine (beside pd_reference),
// run on the libc the Pd under test runs on: "pd_reference", "--libc".
Run run_beside_pd(const std::string& program, const std::string& args);
// The console without the notes [soundfiler] prints on writing a file ("FILE:
// biggest amplitude = X"): a test reads the file itself.
std::vector<std::string> without_soundfiler_notes(const std::vector<std::string>& lines);

constexpr int kBlock = 64;  // Pd's default block size

struct Timed {  // a message to an object, sent just before a block
    int block;
    std::string selector;
    std::vector<float> args;  // numbers only
    std::string text() const;  // as typed in a message box
};

// What every audio patch starts with. At load [t b b b b b b] fires right to
// left: `order` outlet 5 reads DIR/in.wav into inL and inR, 4 is free (a table
// to fill), 3 turns DSP on, 2 is for the first block's messages, 1 starts the
// players and whatever records beside them, 0 starts the end: after FRAMES
// samples exactly, `finish` fires outlet 1 (write what was recorded, into
// `files`) and then outlet 0, which quits.
struct AudioFrame {
    int order, files, play_l, play_r, finish;
};
AudioFrame add_audio_frame(Patch& patch, const std::string& dir, int frames);

struct Recorded {  // one dravel~ in an audio patch
    std::string object_args;  // as typed in the box
    std::vector<Timed> schedule;
};

// A patch in DIR that plays DIR/in.wav (stereo) through every object side by
// side for BLOCKS blocks, records object k into DIR/out_k.wav (32-bit float)
// and quits; returns its path. At load: read the input, start DSP, send the
// block-0 messages, start playing and recording; later messages and the end
// come from [delay N 1 samp], exact to the sample.
std::string write_audio_patch(const std::string& dir, const std::vector<Recorded>& objects, int blocks);

// What the same objects give on DIR/in.wav when the test host drives the
// plug-in, one result per object: pd_reference run beside the Pd under test.
// Empty if it failed.
std::vector<testsig::Stereo> reference(const std::string& dir, const std::vector<Recorded>& objects, int rate,
                                       int blocks);
// The same from the compressor's formulas, one sample at a time, on the same
// libc; for objects that only ever get controls (att, rel, ratio, thresh).
std::vector<testsig::Stereo> formulas(const std::string& dir, const std::vector<Recorded>& objects, int rate,
                                      int blocks);

// The folder for a test's files, made empty; one set per Pd under test.
std::string work_dir(const std::string& name);

}  // namespace pdtest
