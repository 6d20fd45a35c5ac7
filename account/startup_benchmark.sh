#!/usr/bin/env bash
# The start-up of a worker (slowpay with no arguments) in a folder of N
# accounts with one due deposit each, for N of 1,000 and 3,000: medians of
# RUNS runs with hyperfine, the folder written anew before each, on tmpfs
# (/dev/shm) and on a disk (/var/tmp), and the folder listings that the
# start makes (getdents64 calls, counted with strace -f -c). Prints the
# ratios 3,000 against 1,000. Needs hyperfine, strace and the programs built:
#   account/startup_benchmark.sh [BIN_DIR]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
runs=${RUNS:-5}
script=$(mktemp -d /var/tmp/zelb-startup-benchmark.XXXXXX)
trap 'rm -rf "$script" /dev/shm/zelb-startup-benchmark /var/tmp/zelb-startup-benchmark' EXIT

# Writes $2 accounts (password 54321, balance 0), each with one deposit of 1
# that fell due an hour ago, into the folder $1, whatever was there.
cat >"$script/prepare.py" <<'PY'
import os, shutil, sys, time
folder, count = sys.argv[1], int(sys.argv[2])
shutil.rmtree(folder, ignore_errors=True)
os.mkdir(folder)
password, mask = 54321, 0x5A
due = int(time.time()) - 3600
for acc in range(10000, 10000 + count):
    with open(os.path.join(folder, "%d.zb" % acc), "w") as account:
        account.write("%d\n%d\n%d\n" % (0 ^ password, acc ^ password, password ^ mask))
    with open(os.path.join(folder, "%d.pending-%d-0" % (acc, due)), "w") as deposit:
        deposit.write("pending\n%d\n1\n%d\n%d\n" % (acc, due, password ^ mask))
PY

# Every account got its deposit once.
cat >"$script/credited.py" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for acc in range(10000, 10000 + count):
    lines = open(os.path.join(folder, "%d.zb" % acc)).read().split()
    if int(lines[0]) ^ (int(lines[2]) ^ 0x5A) != 1:
        sys.exit("account %d not credited once" % acc)
PY

median() {
  python3 -c "import json, statistics, sys
print('%.3f' % statistics.median(json.load(open(sys.argv[1]))['results'][0]['times']))" "$1"
}

echo "| folder | accounts | start-up (median) | getdents64 calls |"
echo "|---|---|---|---|"
for base in /dev/shm /var/tmp; do
  folder=$base/zelb-startup-benchmark
  declare -A took calls
  for count in 1000 3000; do
    hyperfine --style none --runs "$runs" \
      --prepare "python3 '$script/prepare.py' '$folder' $count && sync" \
      --export-json "$script/result.json" "cd '$folder' && '$bin/slowpay'" >"$script/hyperfine.log" 2>&1
    took[$count]=$(median "$script/result.json")
    python3 "$script/credited.py" "$folder" "$count"
    python3 "$script/prepare.py" "$folder" "$count"
    (cd "$folder" && strace -f -c -e trace=getdents64 -o "$script/strace.txt" "$bin/slowpay")
    calls[$count]=$(awk '$NF == "getdents64" {print $4}' "$script/strace.txt")
    echo "| $base | $count | ${took[$count]} s | ${calls[$count]} |"
  done
  python3 -c "print('%s, 3,000 against 1,000: time %.2f times, getdents64 %.2f times' % ('$base',
    ${took[3000]} / ${took[1000]}, ${calls[3000]} / ${calls[1000]}))"
  unset took calls
done
