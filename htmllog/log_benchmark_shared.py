#!/usr/bin/env python3
"""The cost of one event on a page of 100,000 events in a folder shared by
two machines, against the same event in a folder on this machine's disk.

The shared folder is a GlusterFS volume mounted by two clients
(testing/drivers/shared_volume.py, which needs root and GlusterFS), the clients
taking turns: before every timed event through client A, the other client
logs one. The local folder gets the same page and the same turns. One
hyperfine run times both (the whole teller process logging one refused
sign-in, medians of RUNS runs), so the two figures come from one run.
Given a second BIN_DIR, the programs of an earlier build, the same run
times them too, on the same folders. For each build it also counts the
requests that one event through client A makes at the volume's brick
(`gluster volume profile`), after the other client's event.

usage: htmllog/log_benchmark_shared.py [BIN_DIR [EARLIER_BIN_DIR]]
       (RUNS=21 by default)
"""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "testing", "drivers"))
sys.path.insert(0, os.path.join(TOP, "htmllog"))
import make_page  # noqa: E402 (importable once the path above is set)
import shared_volume  # noqa: E402 (importable once the path above is set)

EVENTS = 100000
SESSION = b"1\n4\n99999\r1\r"  # English, balance inquiry, no such account


def prepare_folder(folder, teller):
    """A page of EVENTS events in |folder|, from the head and the event that
    teller writes in an empty folder, stamped by one more event."""
    subprocess.run([teller], input=SESSION, cwd=folder, stdout=subprocess.DEVNULL, check=True)
    make_page.make_page(os.path.join(folder, "log.html"), EVENTS)
    subprocess.run([teller], input=SESSION, cwd=folder, stdout=subprocess.DEVNULL, check=True)


def brick_requests(volume, event_a, event_b):
    """The requests that |event_a| makes at the brick of |volume| after
    |event_b|: the profile's count of calls of each kind, summed (the
    closing RELEASE and FORGET too, which the client sends without
    waiting)."""
    subprocess.run(event_b, shell=True, check=True)
    shared_volume.gluster("volume", "profile", volume, "info", "incremental")
    subprocess.run(event_a, shell=True, check=True)
    info = shared_volume.gluster("volume", "profile", volume, "info", "incremental")
    rows = re.findall(r"^\s*[\d.]+(?:\s+[\d.]+ [nu]s){3}\s+(\d+)\s+\w+\s*$",
                      info, re.MULTILINE)
    return sum(int(calls) for calls in rows)


def main():
    builds = [("", os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin"))]
    if len(sys.argv) > 2:
        builds.append((" (earlier build)", os.path.abspath(sys.argv[2])))
    teller = os.path.join(builds[0][1], "teller")
    runs = os.environ.get("RUNS", "21")
    work = tempfile.mkdtemp(prefix="zelb-shared-benchmark-", dir="/var/tmp")
    try:
        with open(os.path.join(work, "session"), "wb") as f:
            f.write(SESSION)
        session = os.path.join(work, "session")
        local = os.path.join(work, "local")
        os.mkdir(local, 0o700)
        prepare_folder(local, teller)
        with shared_volume.SharedVolume() as volume:
            client_a, client_b = volume.folder("benchmark")
            shutil.copy(os.path.join(local, "log.html"), client_a)
            subprocess.run([teller], input=SESSION, cwd=client_a, stdout=subprocess.DEVNULL,
                           check=True)
            shared_volume.gluster("volume", "profile", volume.name, "start")
            commands = []
            requests = {}
            for label, bin_dir in builds:
                event = ("cd '%s' && '" + os.path.join(bin_dir, "teller") + "' <'" + session +
                         "' >/dev/null")
                commands += [("shared, after the other client" + label, event % client_a,
                              event % client_b),
                             ("local disk" + label, event % local, event % local)]
                requests[label] = brick_requests(volume.name, event % client_a, event % client_b)
            result = os.path.join(work, "result.json")
            arguments = ["hyperfine", "--style", "none", "--warmup", "3", "--runs", runs,
                         "--export-json", result]
            for _, _, prepare in commands:
                arguments += ["--prepare", prepare]
            for name, command, _ in commands:
                arguments += ["-n", name, command]
            subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
            times = {r["command"]: statistics.median(r["times"]) * 1000
                     for r in json.load(open(result))["results"]}
            size = os.path.getsize(os.path.join(client_a, "log.html")) / 1e6
    except shared_volume.Unavailable as reason:
        print("no shared volume: %s" % reason)
        return shared_volume.SKIPPED
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("| page | folder | one event |")
    print("|---|---|---|")
    for name, took in times.items():
        print("| %d events, %.1f MB | %s | %.2f ms |" % (EVENTS, size, name, took))
    for label, _ in builds:
        print("shared against local%s: %.2f times; %d requests at the brick" %
              (label, times["shared, after the other client" + label] / times["local disk" + label],
               requests[label]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
