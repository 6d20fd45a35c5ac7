#!/usr/bin/env bash
# The start-up of a worker that finds N deposits of one account due, for N
# of 1,000 and 3,000: the whole slowpay process, which credits them all in
# one hold of the account's lock (medians of RUNS runs, hyperfine; the
# deposits' files are written anew before each run). Needs hyperfine
# (Debian's package) and the programs built:
#   account/settle_benchmark.sh [BIN_DIR]
# WORK (default /var/tmp/zelb-settle-benchmark) must be on a disk, not tmpfs:
# every credit is flushed to it.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${RUNS:-5}
work=${WORK:-/var/tmp/zelb-settle-benchmark}
mkdir -p "$work"

# Writes account 12345 (password 54321, balance 0) and $1 deposits of 1 that
# fell due an hour ago into $work/folder, whatever was there.
cat >"$work/prepare.py" <<'PY'
import os, shutil, sys, time
folder, count = sys.argv[1], int(sys.argv[2])
shutil.rmtree(folder, ignore_errors=True)
os.mkdir(folder)
password, mask = 54321, 0x5A
with open(os.path.join(folder, "12345.zb"), "w") as account:
    account.write("%d\n%d\n%d\n" % (0 ^ password, 12345 ^ password, password ^ mask))
due = int(time.time()) - 3600
for n in range(count):
    with open(os.path.join(folder, "12345.pending-%d-%d" % (due, n)), "w") as deposit:
        deposit.write("pending\n12345\n1\n%d\n%d\n" % (due, password ^ mask))
PY

echo "| deposits due | start-up |"
echo "|---|---|"
declare -A took
for count in 1000 3000; do
  hyperfine --style none --runs "$runs" \
    --prepare "python3 '$work/prepare.py' '$work/folder' $count && sync" \
    --export-json "$work/result.json" "cd '$work/folder' && '$bin/slowpay'" >"$work/hyperfine.log" 2>&1
  took[$count]=$(python3 -c "import json, statistics, sys
print('%.3f' % statistics.median(json.load(open(sys.argv[1]))['results'][0]['times']))" "$work/result.json")
  # Every deposit was credited once.
  balance=$(cd "$work/folder" && python3 -c "
lines = open('12345.zb').read().split()
print(int(lines[0]) ^ (int(lines[2]) ^ 0x5A))")
  [ "$balance" = "$count" ] || { echo "credited $balance of $count"; exit 1; }
  echo "| $count | ${took[$count]} s |"
done
python3 -c "print('3,000 against 1,000: %.2f times' % (${took[3000]} / ${took[1000]}))"
