#!/usr/bin/env bash
# Runs a command in network and mount namespaces of its own, with a D-Bus system bus and an Avahi
# daemon of its own on a link that carries multicast, so DNS-SD can be tried without
# touching the machine's network or its daemons. Exit 77 (skipped) where namespaces cannot be
# made here.
set -euo pipefail

if [ "${VELTRANE_NAMESPACE:-}" != 1 ]; then
    for daemon in dbus-daemon avahi-daemon avahi-browse; do
        if ! command -v "$daemon" >/dev/null; then
            echo "SKIP: $daemon is not installed (scripts/setup-deps installs it)"
            exit 77
        fi
    done
    # As root a plain namespace serves; otherwise one inside a user namespace of our own.
    for flags in -nm -rnm; do
        if unshare "$flags" true 2>/dev/null; then
            exec env VELTRANE_NAMESPACE=1 unshare "$flags" "$0" "$@"
        fi
    done
    echo "SKIP: no network and mount namespace can be made here (unshare -nm / -rnm refused)"
    exit 77
fi

work=$(mktemp -d)
dbus_pid=
avahi_pid=
cleanup() {
    [ -n "$avahi_pid" ] && kill "$avahi_pid" 2>/dev/null || true
    [ -n "$dbus_pid" ] && kill "$dbus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A /run of our own: the bus socket and Avahi's pid file, where the machine's daemons are not.
mount --make-rprivate /
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon

ip link set lo up
# A link with multicast for Avahi to announce on: a dummy one, or one end of a virtual pair where
# the kernel has no dummy links.
if ! ip link add announce0 type dummy 2>/dev/null; then
    ip link add announce0 type veth peer name announce1
    ip link set announce1 up
fi
ip link set announce0 multicast on up
ip addr add 192.0.2.1/24 dev announce0

cat >"$work/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF

cat >"$work/avahi.conf" <<'CONF'
[server]
host-name=veltrane-bench
use-ipv4=yes
use-ipv6=no
allow-interfaces=announce0
enable-dbus=yes
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF

# Both return once they serve: dbus-daemon prints its pid when it listens, avahi-daemon's parent
# waits for the daemon to say it is up.
dbus_pid=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-pid)
avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$work/avahi.conf" -D
avahi_pid=$(cat /run/avahi-daemon/pid)

"$@"
