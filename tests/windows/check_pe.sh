#!/bin/sh
# Checks the plug-in's PE tables with the cross toolchain's objdump: it imports
# from the allowed DLLs only, and exports exactly the expected names, each with
# its ordinal and none by ordinal alone.
#
#   check_pe.sh OBJDUMP PLUGIN EXPECTED_EXPORTS ALLOWED_DLL...
set -eu
objdump=$1
plugin=$2
expected=$3
shift 3

tables=$("$objdump" -p "$plugin")
status=0

# Imports: every "DLL Name:" line must name an allowed DLL (names are not case-sensitive).
imports=$(printf '%s\n' "$tables" | sed -n 's/^[[:space:]]*DLL Name: *//p')
for dll in $imports; do
    allowed=no
    for ok in "$@"; do
        if [ "$(printf '%s' "$dll" | tr 'A-Z' 'a-z')" = "$(printf '%s' "$ok" | tr 'A-Z' 'a-z')" ]; then
            allowed=yes
        fi
    done
    if [ "$allowed" = no ]; then
        echo "FAIL: imports from $dll; allowed: $*"
        status=1
    fi
done

# Exports: the [Ordinal/Name Pointer] table lists "[index] name", where the
# ordinal is the index plus the ordinal base.
base=$(printf '%s\n' "$tables" | sed -n 's/^Ordinal Base[[:space:]]*//p')
if [ -z "$base" ]; then
    echo "FAIL: $plugin has no export table"
    exit 1
fi
actual=$(printf '%s\n' "$tables" | awk -v base="$base" '
    /^\[Ordinal\/Name Pointer\] Table/ { inTable = 1; next }
    inTable && /^[[:space:]]*$/ { exit }
    inTable {
        line = $0
        sub(/^[[:space:]]*\[[[:space:]]*/, "", line)
        index_ = line; sub(/\].*/, "", index_)
        name = line; sub(/^[^]]*\][[:space:]]*/, "", name)
        print index_ + base, name
    }' | sort -n)
wanted=$(grep -E '^[0-9]+[[:space:]]+[A-Za-z_]' "$expected" | awk '{ print $1, $2 }' | sort -n)
if [ "$actual" != "$wanted" ]; then
    echo "FAIL: the exports differ from $expected"
    echo "expected:"; printf '%s\n' "$wanted"
    echo "found:"; printf '%s\n' "$actual"
    status=1
fi

# Every entry of the address table must carry a name: no export by ordinal alone.
addresses=$(printf '%s\n' "$tables" | awk '/^Export Address Table -- Ordinal Base/ { inTable = 1; next }
    inTable && /^[[:space:]]*$/ { exit }
    inTable && /Export RVA|Forwarder RVA/ { count++ }
    END { print count + 0 }')
names=$(printf '%s\n' "$actual" | grep -c . || true)
if [ "$addresses" != "$names" ]; then
    echo "FAIL: $addresses exported addresses but $names names"
    status=1
fi

if [ "$status" = 0 ]; then
    echo "imports: $(echo $imports); exports:" $(printf '%s\n' "$actual" | tr '\n' ' ')
fi
exit $status
