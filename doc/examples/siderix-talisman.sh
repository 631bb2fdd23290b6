#!/bin/sh
# Siderix for Talisman, whose RUNDOOR menu item gives a door's script the node
# number alone:
#     siderix-talisman.sh NODE
# runs the door in DOOR_DIR with the node's DOOR32.SYS. Talisman's documentation
# does not say where it writes that file: look for it after a test call and write
# its path in drop_file below, "$node" standing for the node's number.
set -eu

DOOR_DIR=/home/bbs/doors/siderix
# The program as the Debian package installs it; /usr/local/bin/siderix after an
# install from source.
SIDERIX=/usr/bin/siderix

drop_file() {
    echo "/path/to/node$node/DOOR32.SYS"
}

node=${1:-}
case $node in
    '' | *[!0-9]*)
        echo "siderix-talisman.sh: the node must be a number, not '$node'" >&2
        exit 1
        ;;
esac
cd "$DOOR_DIR"
exec "$SIDERIX" "$node" "/D=\"$(drop_file)\""
