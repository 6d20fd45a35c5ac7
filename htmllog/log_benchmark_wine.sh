#!/usr/bin/env bash
# The cost of one event of teller.exe under Wine on pages of 1,000 and
# 100,000 events, the whole process logging one refused sign-in (medians of
# RUNS runs, hyperfine, one wineserver kept running): on a page whose last
# event teller.exe wrote itself, on a page shared with Linux machines, where
# the Linux teller writes an event before every run, and on a page whose
# times were changed (touch), which the event reads whole. Needs hyperfine
# and Wine (Debian's packages) and both builds:
#   htmllog/log_benchmark_wine.sh [WINDOWS_BIN_DIR] [POSIX_BIN_DIR]
# The pages are built in WORK (default /tmp/zelb-wine-benchmark, 85 MB).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win_bin=$(cd "${1:-build-win/bin}" && pwd)
bin=$(cd "${2:-build/bin}" && pwd)
runs=${RUNS:-21}
work=${WORK:-/tmp/zelb-wine-benchmark}
wine=${WINE:-/usr/lib/wine/wine64}
mkdir -p "$work/prefix"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# The server first, kept running for every run: one that runs already (as
# wineboot's would) is not made to stay, and each run would start it anew.
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -p
"$wine" wineboot --init >/dev/null 2>&1
trap '/usr/lib/wine/wineserver -k || true' EXIT
printf '1\n4\n99999\r1\r' >"$work/session"
teller_exe="'$wine' '$win_bin/teller.exe' <'$work/session' >/dev/null"
teller="'$bin/teller' <'$work/session' >/dev/null"

# Makes $work/EVENTS/log.html a page of EVENTS events, written by teller.exe
# with CR LF line ends, from the head and the event that it writes first.
make_page() {
  local events=$1 folder="$work/$1"
  rm -rf "$folder"
  mkdir -p -m 0700 "$folder"
  (cd "$folder" && eval "$teller_exe")
  python3 "$here/make_page.py" "$events" "$folder/log.html"
}

median() {
  python3 -c "import json, statistics, sys
print('%.1f' % (statistics.median(json.load(open(sys.argv[1]))['results'][0]['times']) * 1000))" "$1"
}

echo "| events | page | last change by | one event of teller.exe |"
echo "|---|---|---|---|"
declare -A took
for events in 1000 100000; do
  make_page "$events"
  cd "$work/$events"
  size=$(stat -c %s log.html | awk '{ printf "%.1f", $1 / 1e6 }')
  for by in "teller.exe" "Linux teller" "touch"; do
    prepare=true
    [ "$by" = "Linux teller" ] && prepare="$teller"
    [ "$by" = "touch" ] && prepare="touch log.html"
    # The first event stamps the page.
    eval "$teller_exe"
    hyperfine --style none --warmup 2 --runs "$runs" --prepare "$prepare" \
      --export-json "$work/result.json" "$teller_exe" >"$work/hyperfine.log" 2>&1
    took["$events $by"]=$(median "$work/result.json")
    echo "| $events | $size MB | $by | ${took["$events $by"]} ms |"
  done
  [ "$(tail -c 18 log.html)" = $'</body>\r\n</html>\r' ] || { echo "the page is not closed"; exit 1; }
  [ $(( ($(wc -l <log.html) - 24) % 17 )) = 0 ] || { echo "an event is not 17 lines"; exit 1; }
  grep -c $'[^\r]$' log.html >/dev/null && { echo "a line without CR LF"; exit 1; }
done
python3 -c "print('100,000 against 1,000 events: %.2f times; on the shared page %.2f times' % (
    ${took["100000 teller.exe"]} / ${took["1000 teller.exe"]},
    ${took["100000 Linux teller"]} / ${took["1000 Linux teller"]}))"
