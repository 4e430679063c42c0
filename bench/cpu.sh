# Shell helpers of the CPU benchmarks, sourced by them.

cpu_ticks() { # utime + stime of a process, in clock ticks
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

wait_for() { # wait_for <log> <text> <seconds>
    i=0
    while ! grep -qF "$2" "$1"; do
        i=$((i + 1))
        [ $i -gt $(($3 * 10)) ] && return 1
        sleep 0.1
    done
}
