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
set yrange [-12:1]
set key bottom right
plot dir."/steps.txt" using 1:2 with lines lw 2 title "att 5 ms, rel 50 ms", \
     "" using 1:3 with lines lw 2 title "att 50 ms, rel 500 ms"

set output dir."/crossfade.png"
set title "dravel~: active 0 at 0.5 s, active 1 at 1 s (input -6 dB, ratio 4)"
set ylabel "output level, |L|+|R| (dB)"
set yrange [-18:-4]
set key bottom right
plot dir."/crossfade.txt" using 1:2 with lines lw 2 title "output", \
     -6 with lines dt 2 lc rgb "#888888" title "input"
