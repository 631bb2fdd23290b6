#!/bin/sh
# Siderix for Envy, whose doors.toml gives a door's script the node number alone:
#     siderix-envy.sh NODE
# runs the door in DOOR_DIR with the node's DOOR32.SYS, which Envy writes in the
# node's folder of the temp path of envy.ini. That path is taken from the folder
# Servo is started in: ENVY_TEMP is it in full. /K keeps the door's last screen
# until the caller presses a key, since Envy clears his screen as soon as the
# door ends. Envy runs this script itself: chmod 755 it.
set -eu

DOOR_DIR=/home/bbs/doors/siderix
ENVY_TEMP=/home/bbs/envy/tmp
# The program as the Debian package installs it; /usr/local/bin/siderix after an
# install from source.
SIDERIX=/usr/bin/siderix

node=${1:-}
case $node in
    '' | *[!0-9]*)
        echo "siderix-envy.sh: the node must be a number, not '$node'" >&2
        exit 1
        ;;
esac
cd "$DOOR_DIR"
exec "$SIDERIX" "$node" "/D=\"$ENVY_TEMP/$node/door32.sys\"" /K
