// Writing Pd patches from tests, and running them in headless Pd.
#pragma once

#include <string>
#include <vector>

namespace pdtest {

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
// the path, the given flags, and the patch opened; runner (valgrind, say) goes
// in front of the command.
Run run_pd(const std::string& patch, const std::vector<std::string>& flags = {},
           const std::string& runner = "");

constexpr int kBlock = 64;  // Pd's default block size

struct Timed {  // a message to an object, sent just before a block
    int block;
    std::string selector;
    std::vector<float> args;  // numbers only
    std::string text() const;  // as typed in a message box
};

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

// The folder for a test's files, made empty.
std::string work_dir(const std::string& name);

}  // namespace pdtest
