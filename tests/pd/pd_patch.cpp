#include "pd_patch.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace pdtest {

int Patch::obj(const std::string& text) {
    lines_.push_back("#X obj 10 " + std::to_string(10 + 30 * boxes_) + " " + text + ";");
    return boxes_++;
}

int Patch::msg(const std::string& text) {
    lines_.push_back("#X msg 10 " + std::to_string(10 + 30 * boxes_) + " " + text + ";");
    return boxes_++;
}

void Patch::connect(int from, int outlet, int to, int inlet) {
    lines_.push_back("#X connect " + std::to_string(from) + " " + std::to_string(outlet) + " " +
                     std::to_string(to) + " " + std::to_string(inlet) + ";");
}

bool Patch::write(const std::string& path) const {
    std::ofstream f(path);
    f << "#N canvas 0 0 600 400 12;\n";
    for (const std::string& l : lines_) f << l << "\n";
    return static_cast<bool>(f);
}

Run run_pd(const std::string& patch, const std::vector<std::string>& flags, const std::string& runner) {
    std::string cmd = "timeout 900 " + runner + " '" DRAVEL_PD_EXECUTABLE "' -nrt -nosound -nogui -noprefs -stderr -batch -path '" DRAVEL_PLUGIN_DIR "'";
    for (const std::string& f : flags) cmd += " " + f;
    cmd += " -open '" + patch + "' 2>&1";
    Run run{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return run;
    char line[8192];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        run.lines.push_back(l);
    }
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string work_dir(const std::string& name) {
    const std::string dir = std::string(DRAVEL_PD_WORK_DIR) + "/" + name;
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

}  // namespace pdtest
