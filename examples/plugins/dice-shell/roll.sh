#!/bin/sh
# Script plugin example (any executable works: the launcher runs the file itself).
# Search mode prints a result; Enter runs the action, whose output is copied.
sides=${2:-6}
case $sides in '' | *[!0-9]*) sides=6 ;; esac
[ "$sides" -ge 2 ] 2>/dev/null || sides=6
roll=$(( $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % sides + 1 ))
if [ "$1" = action ]; then
  echo "Rolled $roll on a d$sides"
else
  printf '[{"name":"🎲 Roll a d%s","desc":"Enter rolls and copies the result","path":"%s"}]\n' "$sides" "$sides"
fi
