#include "dravel.h"

// Keys in ascending byte order of their texts; "name" matches the control group's label.
void dravel::metadata(Meta* m) {
    m->declare("analyzers.lib/name", "Florn Analyzer Library");
    m->declare("analyzers.lib/version", "0.0");
    m->declare("basics.lib/name", "Florn Basic Element Library");
    m->declare("basics.lib/version", "0.1");
    m->declare("compressors.lib/name", "Florn Compressor Effect Library");
    m->declare("compressors.lib/version", "0.0");
    m->declare("filename", "dravel.cpp");
    m->declare("maths.lib/author", "The dravel~ developers");
    m->declare("maths.lib/copyright", "The dravel~ developers");
    m->declare("maths.lib/license", "BSD-3-Clause");
    m->declare("maths.lib/name", "Florn Math Library");
    m->declare("maths.lib/version", "2.1");
    m->declare("name", "dravel");
    m->declare("signals.lib/name", "Florn Signal Routing Library");
    m->declare("signals.lib/version", "0.0");
}
