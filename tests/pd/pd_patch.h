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

// The folder for a test's files, made empty.
std::string work_dir(const std::string& name);

}  // namespace pdtest
