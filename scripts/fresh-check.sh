#!/usr/bin/env bash
# Proves that CI passes on a new machine with only what the project's scripts install: a fresh
# Debian 12 root (debootstrap, minbase), a clean clone of the repository's committed main in it,
# and there `bash .ci/run`, then the README's headless `./scripts/run.sh`, stopped by its PID
# after a minute, leaving no process and nothing in /tmp.
# Usage (as root): scripts/fresh-check.sh [branch or commit, default main]
#
# The root reaches the package archive as this machine does: the Debian entries of its apt
# sources and its Acquire settings are copied in. Repeat runs are quicker from a cache outside
# the repository ($BINA_FRESH_CACHE, default /var/cache/bina-fresh-check): the bootstrapped root
# as a tarball and the packages apt fetched. Every run unpacks a new root, deleted at the end.
#
# The root runs in mount and PID namespaces of its own: /proc, /sys, /dev, /dev/pts and /dev/shm
# are mounted there and unmounted on the way out, and however the check ends (a failure, Ctrl+C,
# a kill), the kernel ends every process left inside and drops the mounts with the namespaces.
set -euo pipefail

suite=bookworm

# --- Inside the namespaces: mount, run the checks in the chroot, unmount. ---------------------
if [ "${1:-}" = "--inside" ]; then
    root=$2
    mounted=()
    unmount() {
        local i
        for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
            umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
        done
        mounted=()
    }
    trap unmount EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    mount -t proc proc "$root/proc" && mounted+=("$root/proc")
    mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
    mount --bind /dev "$root/dev" && mounted+=("$root/dev")
    mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm" && mounted+=("$root/dev/shm")
    # A clean environment, as a new machine's root login has, and no standard input, as CI.
    env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        TERM="${TERM:-dumb}" chroot "$root" /bin/bash -c '
        set -euo pipefail
        cd /root/bina
        echo "== bash .ci/run"
        start=$SECONDS
        CI=true bash .ci/run
        echo "== .ci/run passed in $((SECONDS - start)) s"

        echo "== ./scripts/run.sh (no display), stopped by its PID after 60 s"
        ls -A /tmp >/root/tmp.before
        ./scripts/run.sh >/root/run.log 2>&1 &
        run=$!
        sleep 60
        kill -TERM "$run"
        wait "$run" || true
        sed "s/^/   | /" /root/run.log
        sleep 1
        # Every process but this shell, the namespace'"'"'s first one and ps itself.
        ps -e -o pid=,ppid=,args= >/root/ps.txt
        left=$(awk -v me=$$ '"'"'$1 != 1 && $1 != me && $2 != me'"'"' /root/ps.txt)
        leftovers=$(ls -A /tmp | grep -vxF -f /root/tmp.before || true)
        [ -s build/screenshot.png ] || { echo "run.sh kept no screenshot" >&2; exit 1; }
        if grep -q "X11 connection broke" /root/run.log; then
            echo "run.sh reported a broken X11 connection" >&2
            exit 1
        fi
        if [ -n "$left" ] || [ -n "$leftovers" ]; then
            echo "run.sh left behind: processes [$left], in /tmp [$leftovers]" >&2
            exit 1
        fi
        echo "== run.sh kept a screenshot and ended cleanly"
    ' </dev/null
    cp "$root/root/bina/build/screenshot.png" "$3"
    exit 0
fi

# --- On the host: a new root and a clean clone, then the inside part in its namespaces. -------
if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-check needs root (debootstrap, mounts, chroot)." >&2
    exit 1
fi
ref=${1:-main}
repo=$(cd "$(dirname "$0")/.." && pwd)
self=$repo/scripts/fresh-check.sh
cache=${BINA_FRESH_CACHE:-/var/cache/bina-fresh-check}
mkdir -p "$cache/debs"
started=$SECONDS

if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

# The archive this machine installs Debian from: the first source of the suite itself.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sources+=("$f")
done
mirror=$(awk -v suite="$suite" '
    function stanza() { if (uris != "" && found) { print uris; uris = ""; exit } uris = ""; found = 0 }
    FNR == 1 { stanza() }
    /^deb / { for (i = 2; i < NF; i++) if ($i ~ /:\/\//) { if ($(i + 1) == suite) { print $i; exit } break } }
    /^URIs:/ { uris = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) found = 1 }
    /^[ \t]*$/ { stanza() }
    END { stanza() }
' "${sources[@]}" /dev/null)
if [ -z "$mirror" ]; then
    echo "No apt source of Debian $suite on this machine to bootstrap from." >&2
    exit 1
fi

work=$(mktemp -d /var/tmp/bina-fresh-check.XXXXXX)
root=$work/root
inside=
cleanup() {
    if [ -n "$inside" ]; then
        kill -TERM "$inside" 2>/dev/null || true
        wait "$inside" 2>/dev/null || true
    fi
    # The mounts lived in the inner namespace only; refuse to delete through one all the same.
    if grep -q " $work/" /proc/mounts; then
        echo "Still mounted under $work; left in place." >&2
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

base=$cache/$suite-minbase.tar
if [ ! -f "$base" ]; then
    echo "== debootstrap --variant=minbase $suite (kept in $base for the next runs)"
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
    rm -f "$root"/var/cache/apt/archives/*.deb
    tar --numeric-owner -C "$root" -cf "$base.part" . && mv "$base.part" "$base"
else
    echo "== a new $suite root from $base"
    mkdir -p "$root"
    tar --numeric-owner -C "$root" -xf "$base"
fi

# How this machine reaches the archive: its Debian sources, its Acquire settings, its resolver.
rm -f "$root"/etc/apt/sources.list
for f in "${sources[@]}"; do
    if grep -qF "$mirror" "$f"; then cp "$f" "$root$f"; fi
done
for f in /etc/apt/apt.conf.d/*; do
    if [ -f "$f" ] && grep -q "^Acquire::" "$f"; then cp "$f" "$root$f"; fi
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$cache"/debs/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true

echo "== a clean clone of $ref"
git clone --quiet --no-local --no-checkout "$repo" "$root/root/bina"
git -C "$root/root/bina" checkout --quiet --detach "$(git -C "$repo" rev-parse --verify "$ref^{commit}")"
echo "   $(git -C "$root/root/bina" log -1 --format='%h %s')"

unshare --mount --pid --fork --propagation private --kill-child \
    bash "$self" --inside "$root" "$cache/screenshot.png" &
inside=$!
status=0
wait "$inside" || status=$?
inside=
cp -n "$root"/var/cache/apt/archives/*.deb "$cache/debs/" 2>/dev/null || true

minutes=$(((SECONDS - started) / 60))
seconds=$(((SECONDS - started) % 60))
if [ "$status" -eq 0 ]; then
    echo "fresh-check passed in ${minutes} min ${seconds} s; run.sh's screenshot: $cache/screenshot.png"
else
    echo "fresh-check FAILED (status $status) after ${minutes} min ${seconds} s" >&2
fi
exit "$status"
