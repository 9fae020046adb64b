// The object header as the host lays it out, field by field, so that the
// stand-in can write it as the host does. Deliberately separate from the
// plug-in's declaration (host/pd_host.h), which only reserves room for it: a
// plug-in that reserves too little has its own first fields overwritten.
#pragma once

struct th_object_header {
    void* cls;        // set when the record is made
    void* next;       // the next object of the patch
    void* text;       // the box's text
    void* outlets;    // the first outlet
    void* inlets;     // the first inlet after the leftmost
    short x, y;       // position in the patch
    short width;      // 0: as wide as its text
    unsigned kind : 2;  // 1: an object box
};
