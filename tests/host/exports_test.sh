#!/bin/sh
# The plug-in file exports its setup function and nothing else.
#   tests/host/exports_test.sh PLUGIN [NM]   (NM: the target's nm, for a cross build)
set -eu
defined=$(${2:-nm} -D --defined-only "$1" | awk '{print $3}')
[ "$defined" = "dravel_tilde_setup" ] || { echo "exported: $defined"; exit 1; }
echo "only dravel_tilde_setup is exported"
