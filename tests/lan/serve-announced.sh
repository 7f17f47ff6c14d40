#!/usr/bin/env bash
# The system service's command line, as the unit file writes it, started by hand with a copy of
# its environment file against the virtual generator, inside in-namespace.sh: it serves SCPI and
# the web pages on the namespace's own address (port 80, which the namespace's root may bind),
# announces them to avahi-browse, and withdraws them when SIGTERM ends it.
# Usage: in-namespace.sh serve-announced.sh UNIT DEFAULTS VELTRANE_CTL VELTRANE_SIM
set -euo pipefail
unit=$1 defaults=$2 ctl=$3 sim=$4

work=$(mktemp -d)
sim_pid=
serve_pid=
cleanup() {
    [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- serve's output:"
    cat "$work/out" "$work/err" 2>/dev/null || true
    exit 1
}
# Bounded: the line that says it, or failure after the patience.
wait_for_line() {
    timeout 20 grep -q -m1 -- "$1" <(tail -n +1 -f "$2") || fail "no line \"$1\" in $2"
}

"$sim" --baud 0 "$work/ttyTEST" >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_for_line "generator on $work/ttyTEST" "$work/sim.log"

# The administrator's settings: the namespace's address instead of loopback.
sed -e 's/^VELTRANE_LISTEN=.*/VELTRANE_LISTEN=192.0.2.1/' "$defaults" >"$work/defaults"
set -a
# shellcheck disable=SC1091
. "$work/defaults"
set +a

# ExecStart with the unit's specifiers filled in: %I the device below /dev, %S the state folder.
line=$(sed -n 's/^ExecStart=//p' "$unit")
line=${line//\/usr\/bin\/veltrane-ctl/$ctl}
line=${line//\/dev\/%I/$work/ttyTEST}
line=${line//%S\/veltrane-serve\/%i.ini/$work/state.ini}
touch "$work/state.ini"
eval "set -- $line"
"$@" >"$work/out" 2>"$work/err" &
serve_pid=$!

wait_for_line "listening on 192.0.2.1:5025" "$work/out"
wait_for_line "web pages on 192.0.2.1 port 80" "$work/out"
wait_for_line "DNS-SD: announced as" "$work/out"

browse=$(avahi-browse -prt --no-db-lookup _scpi-raw._tcp)
grep -q '^=;.*;Veltrane\\032AD985x\\032on\\032veltrane-bench;_scpi-raw._tcp;.*;192.0.2.1;5025;.*"Model=AD985x front panel"' <<<"$browse" ||
    fail "avahi-browse: $browse"
avahi-browse -prt --no-db-lookup _lxi._tcp | grep -q ';192.0.2.1;80;' || fail "no _lxi._tcp on port 80"

document=$(curl -sf http://192.0.2.1/lxi/identification) || fail "curl"
xmllint --noout - <<<"$document" || fail "not well formed: $document"
grep -q 'TCPIP::192.0.2.1::5025::SOCKET' <<<"$document" || fail "address missing: $document"

/usr/bin/python3 - <<'PY' || fail "PyVISA"
import pyvisa
inst = pyvisa.ResourceManager('@py').open_resource('TCPIP::192.0.2.1::5025::SOCKET',
        read_termination='\n', write_termination='\n', timeout=5000)
inst.write('FREQ 4321')
assert inst.query('*OPC?') == '1'
inst.close()
PY
curl -sf http://192.0.2.1/status.json | grep -q '"frequency1":"4321 Hz"' || fail "status.json"

kill -TERM "$serve_pid"
timeout 20 tail --pid="$serve_pid" -f /dev/null || fail "serve did not end"
wait "$serve_pid" || fail "serve ended with status $?"
serve_pid=
if avahi-browse -prt --no-db-lookup _scpi-raw._tcp | grep -q 'Veltrane'; then
    fail "still announced after the end"
fi
echo "PASS: served, announced, read by avahi-browse, curl, xmllint and PyVISA, withdrawn"
