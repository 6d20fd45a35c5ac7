#!/usr/bin/env bash
# The cost of one event on pages of 1,000, 100,000 and 1,000,000 events:
# the whole teller process, logging one refused sign-in, next to `cat` of
# the same page in the same hyperfine run (medians of RUNS runs, shell
# start-up taken off both), first with the page's stamp holding, then with
# the page's times changed before every run (`touch`), so that the event
# reads the whole page. Then the peak memory of one such event. Needs
# hyperfine (Debian's package) and the programs built:
#   htmllog/log_benchmark.sh [BIN_DIR]
# The pages are built once in WORK (default /tmp/zelb-log-benchmark, about
# 1 GB) and kept for later runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
runs=${RUNS:-21}
work=${WORK:-/tmp/zelb-log-benchmark}
mkdir -p "$work"
# English, balance inquiry, an account that does not exist: one event, then
# the end of input ends the program.
printf '1\n4\n99999\r1\r' >"$work/session"

# Makes $work/EVENTS/log.html a page of EVENTS events, from the head and
# the event that teller writes in an empty folder.
make_page() {
  local events=$1 folder="$work/$1"
  [ -f "$folder/ready" ] && return
  rm -rf "$folder"
  mkdir -p -m 0700 "$folder"
  (cd "$folder" && "$bin/teller" <"$work/session" >/dev/null)
  python3 "$here/make_page.py" "$events" "$folder/log.html"
  touch "$folder/ready"
}

# Prints the medians of the two commands of hyperfine's JSON export $1, in
# milliseconds, and their ratio.
medians() {
  python3 - "$1" <<'PY'
import json, statistics, sys
event, cat = (statistics.median(r["times"]) * 1000 for r in json.load(open(sys.argv[1]))["results"])
print("%.2f ms | %.2f ms | %.3f" % (event, cat, event / cat))
PY
}

# Peak resident memory of one event, in MiB; $1 is run before it.
peak_memory() {
  $1
  /usr/bin/time -f %M "$bin/teller" <"$work/session" 2>&1 >/dev/null | tail -1 |
    awk '{ printf "%.1f MiB", $1 / 1024 }'
}

echo "| events | page | case | one event | one cat | event / cat | peak memory |"
echo "|---|---|---|---|---|---|---|"
for events in 1000 100000 1000000; do
  make_page "$events"
  cd "$work/$events"
  # The first event stamps the page.
  "$bin/teller" <"$work/session" >/dev/null
  size=$(stat -c %s log.html | awk '{ printf "%.1f", $1 / 1e6 }')
  for case in "stamp holds" "times changed"; do
    prepare=true
    [ "$case" = "times changed" ] && prepare="touch log.html"
    hyperfine --style none --warmup 3 --runs "$runs" --prepare "$prepare" \
      --export-json "$work/result.json" \
      "'$bin/teller' <'$work/session'" "cat log.html" >"$work/hyperfine.log" 2>&1
    echo "| $events | $size MB | $case | $(medians "$work/result.json") | $(peak_memory "$prepare") |"
  done
  # Every run logged one event, and the page is closed.
  [ "$(tail -c 16 log.html)" = $'</body>\n</html>' ] || { echo "the page is not closed"; exit 1; }
  [ $(( ($(wc -l <log.html) - 24) % 17 )) = 0 ] || { echo "an event is not 17 lines"; exit 1; }
done
