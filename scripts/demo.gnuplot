# The demo's picture: input and output levels, and the gain change, over time.
# Called with: gnuplot -e "levels='FILE'; picture='FILE.png'" scripts/demo.gnuplot
set terminal pngcairo size 1100,700 font "sans,11"
set output picture
set termoption noenhanced
set multiplot layout 2,1 title "dravel~ in Pd: ratio 4, threshold -20 dB, attack 5 ms, release 150 ms"
set grid
set xlabel "time (s)"
set ylabel "level, peak of |L|+|R| per 10 ms (dB)"
set yrange [-40:10]
set key bottom right
plot levels using 1:2 with lines lw 1.5 lc rgb "#999999" title "input", \
     levels using 1:3 with lines lw 1.5 lc rgb "#1f5fbf" title "output", \
     -20 with lines dt 2 lc rgb "#bf3f1f" title "threshold"
set ylabel "gain change (dB)"
set yrange [-30:1]
plot levels using 1:4 with lines lw 1.5 lc rgb "#1f5fbf" notitle
unset multiplot
