# The pictures in docs/, from the data that scripts/figures made in Pd.
# gnuplot -e "dir='docs/figures'" scripts/figures.gnuplot
set terminal pngcairo size 900,560 font "sans,11"
set termoption noenhanced
set grid
set key top left

set output dir."/transfer.png"
set title "dravel~: static transfer curve, threshold -20 dB"
set xlabel "input level, |L|+|R| (dB)"
set ylabel "output level, |L|+|R| (dB)"
set xrange [-50:6]
set yrange [-50:6]
set size ratio -1
plot dir."/transfer.txt" using 1:2 with lines lw 2 title "ratio 1", \
     "" using 1:3 with lines lw 2 title "ratio 2", \
     "" using 1:4 with lines lw 2 title "ratio 4", \
     "" using 1:5 with lines lw 2 title "ratio 10", \
     -20 with lines dt 2 lc rgb "#888888" title "threshold"
set size noratio

set output dir."/steps.png"
set title "dravel~: gain on a step from -40 to -6 dB and back (ratio 4, threshold -20 dB)"
set xlabel "time (s)"
set ylabel "gain (dB)"
set autoscale
set autoscale xfix
set yrange [-12:2]
set y2label "input level, |L|+|R| (dB)"
set y2range [-46:-2]
set y2tics -40, 10, -10
set ytics nomirror
# one row at the bottom, below the gains and the quiet input level
set key at graph 0.5, graph 0.02 center bottom horizontal samplen 2 width -3
set arrow 1 from 0.3, graph 0 to 0.3, graph 1 nohead dt 3 lc rgb "#888888"
set arrow 2 from 1.3, graph 0 to 1.3, graph 1 nohead dt 3 lc rgb "#888888"
set label 1 "level -40 to -6 dB" at 0.32, 1.2 left
set label 2 "level -6 to -40 dB" at 1.32, 1.2 left
plot dir."/steps.txt" using 1:2 axes x1y2 with lines lw 1.5 lc rgb "#999999" title "input level (right axis)", \
     "" using 1:3 with lines lw 2 title "att 5, rel 50 ms", \
     "" using 1:4 with lines lw 2 title "att 50, rel 500 ms"
unset arrow 1
unset arrow 2
unset label 1
unset label 2
unset y2label
unset y2tics
set ytics mirror
set key default

set output dir."/crossfade.png"
set title "dravel~: active 0 at 0.5 s, active 1 at 1 s (input -6 dB, ratio 4)"
set ylabel "output level, |L|+|R| (dB)"
set autoscale xfix
set yrange [-18:-4]
set key top right  # above the input's level
plot dir."/crossfade.txt" using 1:2 with lines lw 2 title "output", \
     -6 with lines dt 2 lc rgb "#888888" title "input"
