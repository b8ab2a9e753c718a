#!/bin/sh
# The plug-in's AVX2 code (and any AVX-512 code) must never move a 32- or 64-byte
# register to or from the stack with an aligned move: GCC for 64-bit Windows
# cannot align its stack frames past 16 bytes, and such a move would fault on
# most calls.
#   check_vector_stack.sh OBJDUMP PLUGIN
set -eu
objdump="$1"
plugin="$2"
listing=$("$objdump" -d "$plugin")
# The check means something only where the AVX2 row code is there at all.
if ! printf '%s\n' "$listing" | grep -qE 'vpshufb[[:space:]].*%ymm'; then
    echo "check_vector_stack: no AVX2 shuffles in $plugin" >&2
    exit 1
fi
aligned=$(printf '%s\n' "$listing" |
    grep -E 'vmov(dqa|dqa32|dqa64|aps|apd)[[:space:]]+(%[yz]mm[0-9]+,[^,]*\(%[re]?(sp|bp)\)|[^,]*\(%[re]?(sp|bp)\),%[yz]mm[0-9]+)' || true)
if [ -n "$aligned" ]; then
    echo "check_vector_stack: aligned 32- or 64-byte moves on the stack in $plugin:" >&2
    printf '%s\n' "$aligned" | head -n 5 >&2
    exit 1
fi
echo "check_vector_stack: $plugin moves no 32- or 64-byte register to or from the stack with an aligned move"
