#!/usr/bin/env bash
# Runs albufix under valgrind's memcheck on install folders of both album
# versions and on a damaged album; fails on any error or leak valgrind finds.
# Usage: run_albufix.sh ALBUFIX MAKE_INSTALL
set -euo pipefail
albufix=$1
make_install=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for albums in "1 2" "2 1" "2 damaged"; do
    folder=$work/install-${albums// /-}
    # shellcheck disable=SC2086
    "$make_install" "$folder" $albums
    echo "== VelSamp.vab and AniColor.vab: $albums"
    ALBUFIX_REGISTRY=$work/registry-${albums// /-}.reg \
        valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
        "$albufix" "/$folder"
    [ -f "$folder/VelSamp.bab" ] || { echo "albufix left no backup of VelSamp.vab" >&2; exit 1; }
done
echo "valgrind: clean"
