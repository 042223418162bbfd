#!/bin/sh
# A layout plug-in for the tests. Every run appends "name|argument count|arguments|BRIVAK_LOCK_WINDOW"
# to calls.txt beside itself. "BRIVAK_START_PLUGIN" keeps running (with a child of its own) until
# its stop request ends it, as a plug-in showing a window would; a copy named "stubborn" ignores
# the request.
here=$(dirname "$0")
name=$(basename "$0")
echo "$name|$#|$*|${BRIVAK_LOCK_WINDOW-unset}" >> "$here/calls.txt"
case "$1" in
  BRIVAK_START_PLUGIN)
    echo $$ > "$here/$name.pid"
    sleep 600 &
    echo $! > "$here/$name.child"
    trap 'kill $! 2>/dev/null; exit 0' TERM
    wait
    ;;
  BRIVAK_STOP_PLUGIN)
    [ "$name" = stubborn ] && exit 0
    kill "$(cat "$here/$name.pid")"
    ;;
esac
