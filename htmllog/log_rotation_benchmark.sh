#!/usr/bin/env bash
# The cost of pages of bounded size: the whole teller process, logging one
# refused sign-in (medians of RUNS runs of hyperfine, shell start-up taken
# off), on
#   - a page of 1,000 events and a page within RUNS + 8 events of the limit
#     (an event written by the stamp costs the same on any page), with the
#     stamp holding, in a folder without archives and in one with 1,000
#     archives and their index;
#   - the event that moves a full page aside, in the folder with 1,000
#     archives, the page's stamp holding;
#   - a whole look at the full page (its times changed), next to `cat`.
# Needs hyperfine and the programs built:
#   htmllog/log_rotation_benchmark.sh [BIN_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
runs=${RUNS:-21}
work=${WORK:-/tmp/zelb-rotation-benchmark}
limit=$((8 << 20))
rm -rf "$work"
mkdir -p "$work"
printf '1\n4\n99999\r1\r' >"$work/session"

# Medians of hyperfine's JSON export $1, in milliseconds, one per command.
medians() {
  python3 - "$1" <<'PY'
import json, statistics, sys
print(" ".join("%.2f" % (statistics.median(r["times"]) * 1000)
               for r in json.load(open(sys.argv[1]))["results"]))
PY
}

# $1 a folder, $2 a number of events: a page of that many of teller's own events.
make_page() {
  mkdir -p "$1"
  (cd "$1" && "$bin/teller" <"$work/session" >/dev/null)
  python3 "$here/make_page.py" "$2" "$1/log.html"
}

# The events that leave a page one event short of the limit.
(cd "$work" && mkdir probe && cd probe && "$bin/teller" <"$work/session" >/dev/null)
one=$(stat -c %s "$work/probe/log.html")
head_and_end=$(( $(head -n 22 "$work/probe/log.html" | wc -c) + 16 ))
event=$((one - head_and_end))
short=$(( (limit - head_and_end) / event - 1 ))

# A folder with 1,000 small archives and the index that the programs wrote
# for the first, its row repeated for the others.
make_archives() {
  local folder=$1
  make_page "$folder/seed" $((short + 1))
  (cd "$folder/seed" && "$bin/teller" <"$work/session" >/dev/null && "$bin/teller" <"$work/session" >/dev/null)
  [ -f "$folder/seed/log-000001.html" ] || { echo "no rotation in the seed folder"; exit 1; }
  python3 - "$folder/seed/log-index.html" "$folder/log-index.html" <<'PY'
import sys
text = open(sys.argv[1]).read()
start = text.index('\t\t<tr>\n', text.index('the newest events'))
end = text.index('\t</table>', start)
row = text[start:end]
rows = "".join(row.replace("log-000001.html", "log-%06d.html" % n) for n in range(1000, 0, -1))
open(sys.argv[2], "w").write(text[:start] + rows + text[end:])
PY
  for n in $(seq -f %06g 1 1000); do cp "$folder/seed/log.html" "$folder/log-$n.html"; done
  cp "$folder/seed/style.css" "$folder/"
  rm -rf "$folder/seed"
}

echo "| case | one event | one cat |"
echo "|---|---|---|"
for archives in 0 1000; do
  folder="$work/a$archives"
  mkdir -p "$folder"
  [ "$archives" = 0 ] || make_archives "$folder"
  # The page near the limit stays short of it through every run.
  for events in 1000 $((short - runs - 8)); do
    rm -f "$folder/log.html"
    make_page "$folder/p" "$events"
    mv "$folder/p/log.html" "$folder/log.html"
    rm -rf "$folder/p"
    cd "$folder"
    "$bin/teller" <"$work/session" >/dev/null  # stamps the page
    hyperfine --style none --warmup 3 --runs "$runs" --export-json "$work/r.json" \
      --prepare "true" "'$bin/teller' <'$work/session'" >"$work/h.log" 2>&1
    [ ! -f "log-$(printf %06d $((archives + 1))).html" ] || { echo "a page short of the limit rotated"; exit 1; }
    echo "| $events events, $archives archives, stamp holds | $(medians "$work/r.json") ms | |"
    [ $(( ($(wc -l <log.html) - 24) % 17 )) = 0 ] || { echo "an event is not 17 lines"; exit 1; }
    cd "$work"
  done
done

# The event that rotates, with 1,000 archives: before each run a page one
# event short of the limit and the index are put back, and one event takes
# the page to the limit and stamps it, as the events before a rotation do.
folder="$work/a1000"
cd "$folder"
rm -f log.html
make_page "$work/full" "$short"
cp "$work/full/log.html" "$work/short.saved"
cp log-index.html "$work/index.saved"
restore="cp '$work/short.saved' log.html; cp '$work/index.saved' log-index.html; rm -f log-001001.html; '$bin/teller' <'$work/session' >/dev/null; cp log.html '$work/full.saved'"
hyperfine --style none --warmup 3 --runs "$runs" --export-json "$work/r.json" \
  --prepare "$restore" "'$bin/teller' <'$work/session'" >"$work/h.log" 2>&1
cmp -s log-001001.html "$work/full.saved" || { echo "the full page did not rotate"; exit 1; }
grep -q 'log-001001.html' log-index.html || { echo "the index has no row for the archive"; exit 1; }
echo "| the event that rotates, 1000 archives, stamp holds | $(medians "$work/r.json") ms | |"

# A whole look at a page one event short of the limit, its times changed:
# the event leaves it at the limit or short of it, and it does not rotate.
make_page "$work/look" "$short"
cd "$work/look"
"$bin/teller" <"$work/session" >/dev/null
cp log.html "$work/look.saved"
hyperfine --style none --warmup 3 --runs "$runs" --export-json "$work/r.json" \
  --prepare "cp '$work/look.saved' log.html" "'$bin/teller' <'$work/session'" "cat log.html" \
  >"$work/h.log" 2>&1
read -r look cat_look <<<"$(medians "$work/r.json")"
echo "| a whole look at a page one short of the limit | $look ms | $cat_look ms |"
