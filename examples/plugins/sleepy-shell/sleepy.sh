#!/bin/sh
# Sleeps past the 5-second search limit: the launcher stops it and shows "Plugin timeout".
sleep 10
echo "never shown"
