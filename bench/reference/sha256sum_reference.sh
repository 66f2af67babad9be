#!/bin/sh
# The reference figure for the dataset hash check: GNU sha256sum over the
# same file, in MB/s (10^6 bytes per second of wall time).
# Usage: sha256sum_reference.sh FILE
set -eu
file="$1"
bytes=$(stat -c %s "$file")
start=$(date +%s%N)
sha256sum "$file" > /dev/null
end=$(date +%s%N)
awk -v b="$bytes" -v ns="$((end - start))" 'BEGIN { printf "%.1f\n", b / (ns / 1e9) / 1e6 }'
