#!/usr/bin/env bash
# Builds the Windows programs (build-win/) and the POSIX ones (build/), then
# under Wine runs the Windows unit tests and scripted sessions with piped
# standard input: transcripts equal to the POSIX build's, CR LF files on
# disk, and account files and activity logs that each build reads from the
# other. Installs the cross compiler and Wine when they are missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

missing=()
for package in g++-mingw-w64-x86-64 wine64; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

echo "== build-win"
cmake -S "$top" -B "$top/build-win" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$top/build-win" -j "$jobs"
echo "== build"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$jobs"

wine=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEPREFIX="$work/prefix"
start=$(date +%s)
"$wine" wineboot --init >/dev/null 2>&1
echo "== Wine prefix made in $(( $(date +%s) - start )) s"

echo "== Windows unit tests"
(cd "$top/build-win" && ctest -j "$jobs" --output-on-failure)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run_in FOLDER BUILD PROGRAM INPUT [ARG...]: runs the program of BUILD
# ("win" or "posix") in FOLDER with the ARGs and INPUT on a pipe; its output
# goes to FOLDER/out.
run_in() {
  local folder=$1 build=$2 program=$3 input=$4
  shift 4
  mkdir -p "$folder"
  if [ "$build" = win ]; then
    (cd "$folder" && printf '%b' "$input" |
      timeout 60 "$wine" "$top/build-win/bin/$program.exe" "$@" >out 2>err)
  else
    (cd "$folder" && printf '%b' "$input" | timeout 60 "$top/build/bin/$program" "$@" >out 2>err)
  fi || fail "$program ($build) ended with status $?"
  [ -s "$folder/err" ] && fail "$program ($build) wrote to standard error: $(cat "$folder/err")"
  return 0
}

# The transcript with CR LF as LF and every banner as "[banner]": banners
# are drawn at random, differently by each C library.
normalized() {
  python3 - "$1" <<'EOF'
import re, sys
text = open(sys.argv[1], 'rb').read().decode('latin-1').replace('\r\n', '\n')
banner = r'(?m)(^|\x1b\[H\x1b\[2J)={39,40}\n(?:.*\n)*?={35,36}yAD=\n'
print(re.sub(banner, r'\1[banner]', text), end='')
EOF
}

# same_session NAME PROGRAM INPUT: both builds, each in a fresh folder, give
# the same transcript; the Windows folder stays as $work/NAME-win.
same_session() {
  local name=$1 program=$2 input=$3
  run_in "$work/$name-win" win "$program" "$input"
  run_in "$work/$name-posix" posix "$program" "$input"
  if ! diff <(normalized "$work/$name-posix/out") <(normalized "$work/$name-win/out") >"$work/$name.diff"; then
    fail "$name: the Windows transcript differs from the POSIX one"
    head -20 "$work/$name.diff"
  fi
}

# Every line of FILE ends in CR LF.
expect_crlf() {
  python3 - "$1" <<'EOF' || fail "$1 does not have CR LF line ends throughout"
import sys
data = open(sys.argv[1], 'rb').read()
sys.exit(0 if data and data.count(b'\n') == data.count(b'\r\n') and data.endswith(b'\r\n') else 1)
EOF
}

expect_in() {
  grep -aqF -- "$2" "$1" || fail "$1 lacks: $2"
}

echo "== Sessions"
open_42='1\n1\n00042\r00042\r54321\r54321\r7\n'
open_43='1\n1\n00043\r00043\r11111\r11111\r7\n'

same_session menu teller '1\n9 7\n'
same_session pause teller '2\nk'
same_session opening teller "$open_42"
expect_crlf "$work/opening-win/00042.zb"
expect_crlf "$work/opening-win/log.html"
expect_crlf "$work/opening-win/style.css"

# The log page holds the event rows of both accounts and is closed once,
# at its end.
expect_both_events() {
  python3 - "$1" <<'EOF' || fail "$1: not one closed page with the events of 00042 and 00043"
import sys
page = open(sys.argv[1], 'rb').read().decode('latin-1')
ok = ('>42</td>' in page and '>43</td>' in page and page.count('</html>') == 1
      and page.rstrip().endswith('</html>'))
sys.exit(0 if ok else 1)
EOF
}

# A Windows event on a page of CR LF lines cuts the end lines off in place:
# a second name made for the page beforehand shares the new content, where
# a copy renamed over the page would leave it the old one.
fast="$work/fast-cut-win"
run_in "$fast" win teller "$open_42"
ln "$fast/log.html" "$fast/before.html"
run_in "$fast" win teller "$open_43"
cmp -s "$fast/log.html" "$fast/before.html" ||
  fail "fast cut: the Windows event copied the CR LF page instead of cutting it"
expect_crlf "$fast/log.html"
[ "$(grep -c '' "$fast/log.html")" = 58 ] || fail "fast cut: the page does not hold 41 + 17 lines"
expect_both_events "$fast/log.html"

# Each build opens a second account in the other's folder: it sees the first
# account as existing and adds its event to the other's log page.
for pair in "opening-win posix" "opening-posix win"; do
  set -- $pair
  run_in "$work/$1" "$2" teller "$open_42"
  expect_in "$work/$1/out" "The account alerady exist"
  run_in "$work/$1" "$2" teller "$open_43"
  expect_both_events "$work/$1/log.html"
done

# BALANCE is the balance on file for account ACC with password 54321.
expect_balance() {
  python3 - "$1" "$2" <<'EOF' || fail "$1 does not hold the balance $2"
import sys
numbers = open(sys.argv[1], 'rb').read().split()
sys.exit(0 if int(numbers[0]) ^ 54321 == int(sys.argv[2]) else 1)
EOF
}

# The worker, with no delay, credits the account that the other build
# opened, and then one of its own build.
for pair in "opening-win posix win" "opening-posix win posix"; do
  set -- $pair
  run_in "$work/$1" "$2" slowpay '' 00042 54321 30 0
  expect_balance "$work/$1/00042.zb" 30
  run_in "$work/$1" "$3" slowpay '' 00042 54321 12 0
  expect_balance "$work/$1/00042.zb" 42
done
expect_crlf "$work/opening-win/00042.zb"

# The classic text-cipher store: opened and credited by one build, then
# credited, debited and checked by the other and back.
classic_open='1\n1\n12345\n12345\n54321\n54321\n2\n12345\n54321\n75\nn\n'
for order in "win posix" "posix win"; do
  set -- $order
  folder="$work/cipher-$1"
  run_in "$folder" "$1" teller-classic "$classic_open"
  [ "$1" = win ] && expect_crlf "$folder/12345.zb"
  run_in "$folder" "$2" teller-classic '1\n2\n12345\n54321\n5\nn\n'
  expect_in "$folder/out" "Deposit Successful"
  run_in "$folder" "$1" teller-classic '1\n3\n12345\n54321\n20\nn\n'
  expect_in "$folder/out" "Withdraw Successful"
  # 75 + 5 - 20 leaves 60: 61 is refused, 60 is paid.
  run_in "$folder" "$2" teller-classic '1\n3\n12345\n54321\n61\n'
  expect_in "$folder/out" "Non-sufficient funds to complete withdraw"
  run_in "$folder" "$2" teller-classic '1\n3\n12345\n54321\n60\nn\n'
  expect_in "$folder/out" "Withdraw Successful"
done
# A withdrawal by each build from the account that both builds credited.
for pair in "opening-win posix" "opening-posix win"; do
  set -- $pair
  run_in "$work/$1" "$2" teller '1\n3\n00042\r54321\r20\rn\n7\n'
  expect_in "$work/$1/out" "Withdraw Successful"
  expect_balance "$work/$1/00042.zb" 22
done

# A deposit hands its four values to the worker beside teller.exe: here a
# stand-in that records its arguments.
deposit="$work/deposit-win"
mkdir -p "$deposit/bin"
cp "$top/build-win/bin/teller.exe" "$deposit/bin/"
cp "$top/build-win/tests/stand_in_worker.exe" "$deposit/bin/slowpay.exe"
cp "$work/opening-win/00042.zb" "$deposit/"
(cd "$deposit" && printf '1\n2\n00042\r54321\r00250\rn\n7\n' |
  timeout 60 "$wine" "$deposit/bin/teller.exe" >out 2>err) || fail "deposit: teller.exe ended with status $?"
expect_in "$deposit/out" "Deposit Successful"
for _ in $(seq 50); do compgen -G "$deposit/worker-*.txt" >/dev/null && break; sleep 0.1; done
python3 - "$deposit" <<'EOF' || fail "deposit: the worker did not get 00042 54321 00250 and a delay of 1 to 10"
import glob, os, sys
records = glob.glob(os.path.join(sys.argv[1], 'worker-*.txt'))
if not records:
    sys.exit(1)
lines = open(records[0], 'rb').read().decode().splitlines()
args = [line[len('arg '):] for line in lines if line.startswith('arg ')]
sys.exit(0 if args[:3] == ['00042', '54321', '00250'] and 1 <= int(args[3]) <= 10 else 1)
EOF
expect_balance "$deposit/00042.zb" 22

same_session classic-menu teller-classic '1\n9\n7\n'
same_session first-opening teller-first "$classic_open"
same_session plain-opening teller-plain "$classic_open"
expect_crlf "$work/plain-opening-win/12345.zb"

echo "== Wine part took $(( $(date +%s) - start )) s"
if [ "$failures" -gt 0 ]; then
  echo "$failures Windows check(s) failed"
  exit 1
fi
echo "All Windows checks passed"
