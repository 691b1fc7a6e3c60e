# Saving the chat log onto a full disk: a tiny tmpfs, mounted for the test
# and removed afterwards. Mounting needs root (CI runs as root); where it
# cannot mount, the step says so in one line and passes.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
pelbo_build
disk=$(mktemp -d)
if ! pelbo_as_root mount -t tmpfs -o size=64k,mode=0777 pelbo-full-disk "$disk" 2>/dev/null; then
    rmdir "$disk"
    echo "25-full-disk: skipped, cannot mount a tmpfs here"
    exit 0
fi
trap 'pelbo_as_root umount "$disk"; rmdir "$disk"' EXIT
cd "$PELBO_BUILD"
PELBO_FULL_DISK_DIR=$disk/disk QT_QPA_PLATFORM=offscreen ./tests/chatlog/tst_chatsave fullDisk
