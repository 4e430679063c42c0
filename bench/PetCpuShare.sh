#!/bin/sh
# Whole-process CPU share of the running pet under Xvfb: the tamsel process's user + system time over
# a stretch of wall time, per scenario (the pet asleep or awake; drawn from a PNG frame set, from
# sprites baked from the 3D cat, or as the live 3D cat). Run by hand, not in CI.
#
#   bench/PetCpuShare.sh [path/to/tamsel] [seconds] [scenario ...]
#
# Scenarios: sleep-frames sleep-baked sleep-live awake-frames awake-baked (default: all). An awake pet
# goes through its poses on its own (walking, standing, sitting, often falling asleep), so the awake
# figures are a mix; PetCpuShareBench holds the pet in one pose. The share is of one core; the
# machine's core count is printed alongside.
set -eu

if [ -z "${PETCPU_INNER:-}" ]; then
    PETCPU_INNER=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$0" "$@"
fi

here=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$here/build/tamsel}
seconds=${2:-30}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
scenarios=${*:-sleep-frames sleep-baked sleep-live awake-frames awake-baked}

[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tick=$(getconf CLK_TCK)

. "$here/bench/cpu.sh"

# A frame set of 480 x 340 transparent PNGs with a moving block, one folder per move.
frames=$work/kareler
frame_pngs "$frames" 2
cat >"$frames/velu.json" <<'JSON'
{"walk": {"loop": 1.0}, "idle": {"loop": 2.0, "pingpong": true}, "sit": {"loop": 2.0, "pingpong": true},
 "sleep": {"loop": 3.0, "pingpong": true}, "happy": {"loop": 1.0, "pingpong": true},
 "held": {"loop": 1.0, "pingpong": true}, "turn": {"loop": 0.4},
 "walkSpeed": 58, "runSpeed": 150, "hover": [72, 42, 40]}
JSON


echo "cores: $(nproc)   window: ${seconds} s   share is of one core"
for scenario in $scenarios; do
    home=$work/home-$scenario
    mkdir -p "$home"
    log=$work/$scenario.log
    set -- env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" TAMSEL_GIRIS=0
    case $scenario in
    *-frames) set -- "$@" VELU_FRAMES_DIR="$frames" ;;
    *-baked) set -- "$@" VELU_SPRITES=1 ;;
    esac
    : >"$log"
    "$@" "$app" >"$log" 2>&1 &
    pid=$!
    if ! wait_for "$log" " kondu · x " 60; then
        echo "$scenario: the pet did not land"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        continue
    fi
    case $scenario in
    sleep-*)
        dbus-send --session --type=signal /com/velu/orbit com.velu.orbit.drop string:960,300,uyu
        wait_for "$log" "zemine kondu · x 960 y 0" 20 || echo "$scenario: the sleeping drop did not land"
        ;;
    esac
    sleep 2 # past the landing and the first rate change
    t0=$(date +%s.%N)
    c0=$(cpu_ticks "$pid")
    sleep "$seconds"
    c1=$(cpu_ticks "$pid")
    t1=$(date +%s.%N)
    share=$(echo "$c0 $c1 $t0 $t1 $tick" | awk '{ printf "%.2f", ($2 - $1) / $5 / ($4 - $3) * 100 }')
    echo "$scenario: ${share} % of one core"
    grep -F "kare/sn" "$log" | tail -n 3 | sed 's/^/    /'
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
