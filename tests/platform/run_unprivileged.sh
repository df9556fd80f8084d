#!/bin/sh
# Runs a test program as the unprivileged user nobody when started as root,
# whose rights no permission bit limits. The program runs from a copy in a
# folder of nobody's own, its temporary folder too, since the build folder may
# lie where nobody cannot reach it.
set -eu
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
program=$1
shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/"
chown -R 65534:65534 "$folder"
cd "$folder"
TMPDIR=$folder setpriv --reuid=65534 --regid=65534 --clear-groups "$folder/$(basename "$program")" "$@"
