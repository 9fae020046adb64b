#!/bin/sh
# The Windows plug-in computes its mathematics itself: it imports no
# mathematics function from any DLL (msvcrt.dll's log10, pow, _nextafter...),
# and holds none linked in from mingw's static runtime (libmingwex's exp, pow,
# fma, ldexp...). Any function of C's <math.h>, in its float, double and long
# double forms, msvcrt's underscored ones and mingw's __mingw_ ones, counts.
# The second half reads the symbol table, which a release build strips: there
# the check fails rather than pass on nothing.
# Usage: check_no_math.sh OBJDUMP NM FILE (the target's tools).
set -eu
objdump=$1 nm=$2 file=$3
names='acos|asin|atan|atan2|cos|sin|tan|acosh|asinh|atanh|cosh|sinh|tanh|sincos|exp|exp2|exp10|expm1|pow10|frexp|ilogb|ldexp|log|log10|log1p|log2|logb|modf|scalb|scalbn|scalbln|cbrt|fabs|hypot|cabs|pow|powi|sqrt|erf|erfc|lgamma|tgamma|ceil|floor|nearbyint|rint|lrint|llrint|round|lround|llround|trunc|fmod|remainder|remquo|copysign|chgsign|nan|nextafter|nexttoward|fdim|fmax|fmin|fma|j0|j1|jn|y0|y1|yn'
# a name with its f or l form, behind underscores (32-bit names have one more),
# __imp_ (an import's pointer) or __mingw_
pattern="^(__imp_)?_{0,3}(mingw_)?($names)[fl]?\$"
status=0

imported=$("$objdump" -p "$file" | sed -n 's/^\t[ 0-9a-f]*\t *[0-9]* *\([A-Za-z_][A-Za-z0-9_]*\)$/\1/p' | grep -E "$pattern" || true)
[ -z "$imported" ] || { echo "mathematics imported: $(echo $imported)"; status=1; }

symbols=$("$nm" "$file" 2>/dev/null | awk 'NF == 3 { print $3 }')
if ! printf '%s\n' "$symbols" | grep -qx '_\{0,1\}dravel_tilde_setup'; then
    echo "no symbol table in $file: build it with one (not Release) for this check"
    exit 1
fi
linked=$(printf '%s\n' "$symbols" | grep -E "$pattern" | sort -u || true)
[ -z "$linked" ] || { echo "mathematics linked in: $(echo $linked)"; status=1; }
[ $status -eq 0 ] && echo "no mathematics function imported or linked in: $file"
exit $status
