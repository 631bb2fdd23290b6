#!/bin/sh
# Siderix for a board that starts its doors with the caller on standard input and
# output. The board writes the node's drop file and then runs
#     siderix-stdio.sh NODE DROPFILE
# with its placeholders for the node number and the drop file's full path (a path
# with blanks is passed on whole). SIDERIX.CFG says STDIO on line 4; line 3 is not
# read when DROPFILE is given, so one DOOR_DIR and one SIDERIX.CFG serve every node.
#
# Without DROPFILE, line 3 names the node's drop file. Several nodes, each with a
# drop file of its own, then each have a directory DOOR_DIR/nodeN with its own
# SIDERIX.CFG, in which SIDERIX.DAT and QELMO.ERR are links to the shared ones, so
# all nodes share one sign store and one error log:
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
if [ $# -ge 2 ]; then
    case $2 in
        *'"'*)
            echo "siderix-stdio.sh: a drop file's path cannot hold a double quote: '$2'" >&2
            exit 1
            ;;
    esac
    # In double quotes, so that a blank in the path does not end it.
    exec "$SIDERIX" "$node" "/D=\"$2\""
fi
exec "$SIDERIX" "$node"
