#!/bin/sh
# Siderix for a board that starts its doors with the caller on standard input and
# output. The board writes the node's drop file and then runs
#     siderix-stdio.sh NODE
# SIDERIX.CFG says STDIO on line 4 and names the node's drop file on line 3.
#
# One node: DOOR_DIR holds SIDERIX.CFG, and the door keeps SIDERIX.DAT and QELMO.ERR
# there. Several nodes, each with a drop file of its own: each node has a directory
# DOOR_DIR/nodeN with its own SIDERIX.CFG, in which SIDERIX.DAT and QELMO.ERR are
# links to the shared ones, so all nodes share one sign store and one error log:
#     mkdir DOOR_DIR/node2 && ln -s ../SIDERIX.DAT ../QELMO.ERR DOOR_DIR/node2/
set -eu

DOOR_DIR=/home/bbs/doors/siderix
# The program as the Debian package installs it; /usr/local/bin/siderix after an
# install from source.
SIDERIX=/usr/bin/siderix

node=${1:-1}
case $node in
    '' | *[!0-9]*)
        echo "siderix-stdio.sh: the node must be a number, not '$node'" >&2
        exit 1
        ;;
esac

# Every file but the drop file is looked for in the current directory.
if [ -d "$DOOR_DIR/node$node" ]; then
    cd "$DOOR_DIR/node$node"
else
    cd "$DOOR_DIR"
fi
exec "$SIDERIX" "$node"
