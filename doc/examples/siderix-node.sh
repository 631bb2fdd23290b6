#!/bin/sh
# Siderix for a board that passes a door the node number and the path of the
# node's drop file (Synchronet, Mystic, ENiGMA½, WWIV; see README, "On your board"):
#     siderix-node.sh NODE DROPFILE [OPTION...]
# runs the door in DOOR_DIR as
#     siderix NODE "/D=\"DROPFILE\"" OPTION...
# The path goes to the door in double quotes, so that a blank in it does not end
# it; options such as /K follow. SIDERIX.CFG says STDIO on line 4, and its line 3
# is not read, so one DOOR_DIR and one SIDERIX.CFG serve every node.
set -eu

DOOR_DIR=/home/bbs/doors/siderix
# The program as the Debian package installs it; /usr/local/bin/siderix after an
# install from source.
SIDERIX=/usr/bin/siderix

if [ $# -lt 2 ]; then
    echo "usage: siderix-node.sh NODE DROPFILE [OPTION...]" >&2
    exit 1
fi
node=$1
drop_file=$2
shift 2
case $drop_file in
    *'"'*)
        echo "siderix-node.sh: a drop file's path cannot hold a double quote: '$drop_file'" >&2
        exit 1
        ;;
esac
# Every file but the drop file is looked for in the current directory.
cd "$DOOR_DIR"
exec "$SIDERIX" "$node" "/D=\"$drop_file\"" "$@"
