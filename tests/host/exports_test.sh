#!/bin/sh
# The plug-in file exports its setup function and nothing else.
set -eu
defined=$(nm -D --defined-only "$1" | awk '{print $3}')
[ "$defined" = "dravel_tilde_setup" ] || { echo "exported: $defined"; exit 1; }
echo "only dravel_tilde_setup is exported"
