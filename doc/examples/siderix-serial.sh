#!/bin/sh
# Siderix for a board whose callers come in on a serial line: a modem on a serial
# port or a USB serial adapter. The board writes the node's drop file and then runs
#     siderix-serial.sh NODE
# SIDERIX.CFG names the port on line 4: COM1 (/dev/ttyS0), COM2 (/dev/ttyS1) or a
# device path such as /dev/ttyUSB0. The door opens it itself at the caller's speed
# from the drop file, does not wait for carrier and does not drop DTR when it lets
# go, so the modem stays connected for the board. The user the board runs as must
# be allowed to open the device (on Debian: a member of the group dialout). The
# sysop's screen is the terminal this script runs on, if it has one.
set -eu

DOOR_DIR=/home/bbs/doors/siderix
# The program as the Debian package installs it; /usr/local/bin/siderix after an
# install from source.
SIDERIX=/usr/bin/siderix

# A modem whose port speed is locked (the computer talks to it at one speed,
# whatever the caller connected at) needs that speed here, for example
# LOCKED=/C=38400. Empty: the port runs at the caller's speed.
LOCKED=

node=${1:-1}
case $node in
    '' | *[!0-9]*)
        echo "siderix-serial.sh: the node must be a number, not '$node'" >&2
        exit 1
        ;;
esac

# Every file but the drop file is looked for in the current directory.
if [ -d "$DOOR_DIR/node$node" ]; then
    cd "$DOOR_DIR/node$node"
else
    cd "$DOOR_DIR"
fi
exec "$SIDERIX" "$node" ${LOCKED:+"$LOCKED"}
