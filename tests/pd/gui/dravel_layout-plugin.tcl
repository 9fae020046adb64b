# A Pd GUI plug-in for the layout test (tests/pd/gui/layout_test.sh): once the
# expected number of patch windows is drawn, it asks each window's Tk canvas
# for the bounding box of every box, comment, label and wire, writes them out
# with every fault it finds, takes a screenshot of each window and quits Pd.
# It does nothing unless DRAVEL_LAYOUT_OUT names the folder for its results.
#
# Faults: two boxes overlapping or closer than a margin; a comment or a label
# over a box or over another comment; a wire passing through a box it does not
# connect, or through a comment; anything outside its window; a window with much
# more room than its content needs; a comment or a label running across a thin
# [cnv] (a rule between sections). Otherwise a [cnv] is background, not a box;
# its label counts as a comment.

namespace eval ::dravel_layout {
    variable box_margin 4      ;# pixels between two boxes
    variable text_margin 1     ;# pixels between a comment and a box
    variable slack 60          ;# most empty room at a window's right and bottom
    variable out ""
    variable waited 0
    variable missed ""         ;# the label of a control that was to be clicked and was not found
}

proc ::dravel_layout::patch_windows {} {
    set found {}
    foreach w [wm stack .] {
        if {[winfo class $w] eq "PatchWindow" && [winfo ismapped $w]} {lappend found $w}
    }
    return $found
}

# Every element of one canvas: {kind owner text x1 y1 x2 y2}. The owner ties a
# label to its own box, so that the two may touch.
proc ::dravel_layout::elements {c} {
    set result {}
    set canvases {}
    foreach id [$c find withtag all] {
        foreach t [$c gettags $id] {
            if {[regexp {^(0x[0-9a-f]+)RECT$} $t -> owner]} {lappend canvases $owner}
        }
    }
    foreach id [$c find withtag all] {
        set tags [$c gettags $id]
        set type [$c type $id]
        set first [lindex $tags 0]
        set bbox [$c bbox $id]
        if {[llength $bbox] != 4} continue
        if {$type eq "line" && [regexp {^(.*)R$} $first -> tag] && [lindex $tags 1] in {obj msg atom}} {
            set words [$c itemcget $tag -text]
            lappend result [list box $tag $words {*}$bbox]
        } elseif {$type eq "text" && [lindex $tags 1] eq "text"} {
            lappend result [list comment $first [$c itemcget $id -text] {*}$bbox]
        } elseif {[regexp {^(0x[0-9a-f]+)BASE$} [lindex $tags 1] -> owner] && $owner ni $canvases} {
            lappend result [list box $owner "gui" {*}$bbox]
        } elseif {[regexp {(?:^| )(0x[0-9a-f]+)RECT(?: |$)} $tags -> owner] && [lindex $bbox 3] - [lindex $bbox 1] <= 8} {
            # a thin [cnv] is a rule between sections: text may not run across it
            lappend result [list rule $owner "rule" {*}$bbox]
        } elseif {[regexp {^(0x[0-9a-f]+)LABEL$} [lindex $tags 1] -> owner]} {
            set words [$c itemcget $id -text]
            if {[string trim $words] ne ""} {lappend result [list label $owner $words {*}$bbox]}
        } elseif {[lindex $tags end] eq "graph" && [lindex $tags 1] eq "graph"} {
            lappend result [list box $first "graph" {*}$bbox]
        } elseif {[lindex $tags 1] eq "label" && [lindex $tags end] eq "graph"} {
            lappend result [list label $first [$c itemcget $id -text] {*}$bbox]
        }
    }
    return $result
}

proc ::dravel_layout::overlap {a b margin} {
    lassign [lrange $a 3 6] ax1 ay1 ax2 ay2
    lassign [lrange $b 3 6] bx1 by1 bx2 by2
    expr {$ax1 < $bx2 + $margin && $bx1 < $ax2 + $margin && $ay1 < $by2 + $margin && $by1 < $ay2 + $margin}
}

proc ::dravel_layout::name {e} {
    set words [string range [string map {"\n" " "} [lindex $e 2]] 0 40]
    return "[lindex $e 0] \"$words\" at [lindex $e 3] [lindex $e 4]"
}

# Does the segment from (x1,y1) to (x2,y2) pass through the rectangle's inside?
proc ::dravel_layout::crosses {x1 y1 x2 y2 rx1 ry1 rx2 ry2} {
    set steps [expr {int(max(abs($x2 - $x1), abs($y2 - $y1))) + 1}]
    for {set i 0} {$i <= $steps} {incr i} {
        set x [expr {$x1 + ($x2 - $x1) * double($i) / $steps}]
        set y [expr {$y1 + ($y2 - $y1) * double($i) / $steps}]
        if {$x > $rx1 && $x < $rx2 && $y > $ry1 && $y < $ry2} {return 1}
    }
    return 0
}

proc ::dravel_layout::inside {e x y} {
    lassign [lrange $e 3 6] x1 y1 x2 y2
    expr {$x >= $x1 - 2 && $x <= $x2 + 2 && $y >= $y1 - 2 && $y <= $y2 + 2}
}

proc ::dravel_layout::check {w f} {
    variable box_margin
    variable text_margin
    variable slack
    set c $w.c
    set title [lindex [wm title $w] 0]
    set faults {}
    set all [elements $c]
    foreach e $all {puts $f "[lindex $e 0] [lrange $e 3 6] [string map {"\n" " "} [lindex $e 2]]"}
    set n [llength $all]
    for {set i 0} {$i < $n} {incr i} {
        set a [lindex $all $i]
        for {set j [expr {$i + 1}]} {$j < $n} {incr j} {
            set b [lindex $all $j]
            set kinds [lsort [list [lindex $a 0] [lindex $b 0]]]
            if {[lindex $a 1] eq [lindex $b 1]} continue
            if {"rule" in $kinds} {
                if {$kinds ne {rule rule} && "box" ni $kinds && [overlap $a $b 0]} {
                    lappend faults "[name $a] runs across [name $b]"
                }
            } elseif {$kinds eq {box box}} {
                if {[overlap $a $b $box_margin]} {
                    lappend faults "boxes overlap or closer than $box_margin px: [name $a] and [name $b]"
                }
            } elseif {[overlap $a $b [expr {"box" in $kinds ? $text_margin : 0}]]} {
                lappend faults "[name $a] overlaps [name $b]"
            }
        }
    }
    foreach id [$c find withtag cord] {
        lassign [$c coords $id] x1 y1 x2 y2
        puts $f "wire $x1 $y1 $x2 $y2"
        foreach e $all {
            if {[lindex $e 0] eq "box" && ([inside $e $x1 $y1] || [inside $e $x2 $y2])} continue
            lassign [lrange $e 3 6] rx1 ry1 rx2 ry2
            if {[crosses $x1 $y1 $x2 $y2 $rx1 $ry1 $rx2 $ry2]} {
                lappend faults "wire from $x1 $y1 to $x2 $y2 passes through [name $e]"
            }
        }
    }
    set vx1 [$c canvasx 0]
    set vy1 [$c canvasy 0]
    set vx2 [expr {$vx1 + [winfo width $c]}]
    set vy2 [expr {$vy1 + [winfo height $c]}]
    puts $f "view $vx1 $vy1 $vx2 $vy2"
    set right $vx1
    set bottom $vy1
    foreach id [$c find withtag all] {
        set bbox [$c bbox $id]
        if {[llength $bbox] != 4} continue
        lassign $bbox x1 y1 x2 y2
        set right [expr {max($right, $x2)}]
        set bottom [expr {max($bottom, $y2)}]
        if {$x1 < $vx1 || $y1 < $vy1 || $x2 > $vx2 || $y2 > $vy2} {
            lappend faults "outside the window ($vx1 $vy1 $vx2 $vy2): [$c type $id] [$c gettags $id] at $bbox"
        }
    }
    if {$vx2 - $right > $slack || $vy2 - $bottom > $slack} {
        lappend faults "window larger than its content: view to $vx2 $vy2, content to $right $bottom"
    }
    foreach fault $faults {puts $f "FAULT $title: $fault"}
    return [llength $faults]
}

proc ::dravel_layout::click {windows label} {
    variable missed
    foreach w $windows {
        if {![string match *.pd [lindex [wm title $w] 0]]} continue
        set c $w.c
        foreach id [$c find withtag label] {
            if {[$c itemcget $id -text] ne $label} continue
            regexp {^(0x[0-9a-f]+)OBJ$} [lindex [$c gettags $id] 0] -> owner
            lassign [$c bbox ${owner}BASE] x1 y1 x2 y2
            set x [expr {($x1 + $x2) / 2}]
            set y [expr {($y1 + $y2) / 2}]
            event generate $c <ButtonPress-1> -x $x -y $y
            event generate $c <ButtonRelease-1> -x $x -y $y
            return 1
        }
    }
    set missed $label
    return 0
}

proc ::dravel_layout::run {} {
    variable out
    variable waited
    set want $::env(DRAVEL_LAYOUT_WINDOWS)
    set windows [patch_windows]
    if {[llength $windows] < $want && $waited < 30000} {
        incr waited 250
        after 250 ::dravel_layout::run
        return
    }
    # DRAVEL_LAYOUT_CLICK names the label of a toggle or button in the patch's
    # own window (its DSP switch, say): click it as a user would, and give the
    # patch a few seconds to run
    set wait 1500
    if {[info exists ::env(DRAVEL_LAYOUT_CLICK)] && $::env(DRAVEL_LAYOUT_CLICK) ne ""} {
        set wait 4000
        if {![click $windows $::env(DRAVEL_LAYOUT_CLICK)]} {set wait 0}
    }
    after $wait [list ::dravel_layout::report $windows $want]
}

proc ::dravel_layout::report {windows want} {
    variable out
    set f [open [file join $out layout.txt] w]
    variable missed
    if {[llength $windows] < $want} {
        puts $f "FAULT: [llength $windows] of $want windows opened"
    }
    if {$missed ne ""} {puts $f "FAULT: no control labelled $missed to click"}
    foreach w $windows {
        set title [lindex [wm title $w] 0]
        puts $f "window $title [wm geometry $w]"
        check $w $f
        raise $w
        update
        exec import -window [winfo id $w] [file join $out "[file rootname $title].png"]
    }
    close $f
    set f [open [file join $out console.txt] w]
    puts -nonewline $f [.pdwindow.text.internal get 1.0 end]
    close $f
    pdsend "pd quit"
}

if {[info exists ::env(DRAVEL_LAYOUT_OUT)]} {
    set ::dravel_layout::out $::env(DRAVEL_LAYOUT_OUT)
    after 500 ::dravel_layout::run
}
