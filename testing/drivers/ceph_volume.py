"""One data folder shared by two teller machines: a CephFS file system of a
Ceph cluster on this machine, mounted by two ceph-fuse clients.

The cluster is the smallest that serves a file system: one monitor, one
manager, one OSD (BlueStore on a sparse file), one metadata server, all
started by hand with no service manager, on a loopback address and a free
port. Each client is a ceph-fuse process of its own with its own mount
point, so the two see each other's files only through the cluster, as two
machines would. Everything the cluster needs (its configuration, keyrings,
data, logs, sockets, process id files) lies in the run's folder, and every
Ceph tool and client of the run reads that configuration (CEPH_CONF).

The guide's own settings and commands (docs/shared_volume_commands.py)
are used as they stand: its secure mode lines open the configuration's
[global] part, its [mds] and [client] lines are its end, the client's key
is made by its authorize line, the first client is mounted by its
ceph-fuse line, the second by its fstab line (`mount -T`), and its checks
are run. Besides, each client is asked through its admin socket for the
settings that keep it off the page cache and in secure mode, and a client
that offers only checksums is refused. The file system's root is given to
the bank's user, as the guide's data folder is.

Use:

    with ceph_volume.CephVolume() as volume:
        a, b = volume.folder("case")   # one folder as each client sees it

Where a Ceph daemon, tool or client, mount.fuse.ceph or /dev/fuse is
missing, or the caller is not root, CephVolume() raises Unavailable with a
one-line reason. Whatever ends the block (an error, Ctrl-C, SIGTERM,
SIGHUP or the time limit) both clients are unmounted, the daemons are
killed and the run's folder is removed; what a run killed outright leaves
(mounts, daemons, folder) is removed by the next run. One shared run at a
time, of either file system: a second waits.
"""

import contextlib
import glob
import itertools
import os
import re
import signal
import socket
import subprocess
import time
import uuid

import shared_volume
from shared_volume import alive, guide, wait_for

ROOT_PREFIX = "zelb-cephfs-"  # a run's folder: ROOT_PREFIX, the run's process id, a random part
TOOLS = ("ceph", "rados", "ceph-authtool", "ceph-conf", "monmaptool", "ceph-mon", "ceph-mgr",
         "ceph-osd", "ceph-mds", "ceph-fuse", "mount.fuse.ceph")
ADDRESS = "127.0.0.1"
FILE_SYSTEM = "zelbfs"
CLIENT_NAME = "bank"
# The daemons, each with the id it runs as, and the key each one needs.
DAEMONS = (("mon", "a"), ("mgr", "x"), ("osd", "0"), ("mds", "a"))
CAPS = {
    "client.admin": ("mon", "allow *", "osd", "allow *", "mds", "allow *", "mgr", "allow *"),
    "mgr.x": ("mon", "allow profile mgr", "osd", "allow *", "mds", "allow *"),
    "osd.0": ("mon", "allow profile osd", "mgr", "allow profile osd", "osd", "allow *"),
    "mds.a": ("mon", "allow profile mds", "osd", "allow rwx", "mds", "allow *",
              "mgr", "allow profile mds"),
}
BLOCK_SIZE = 10 << 30  # the OSD's sparse file: room to spare, nothing written in advance
COMMAND_TIME = 60  # seconds for one Ceph command
START_TIME = 60  # seconds for the file system to have an active metadata server
REFUSED_TIME = 3  # seconds that a client refused for its mode waits


def missing():
    """Why no CephFS volume can be made here, or None."""
    return shared_volume.missing_for("Ceph", TOOLS, "mounting")


def configuration(root, fsid, port):
    """The run's ceph.conf: the guide's secure mode, the cluster's own
    lines, then the guide's [mds] and [client] parts."""
    secure = guide.BLOCKS["ceph-secure-conf"]
    assert secure[0] == "[global]"
    lines = secure + [
        "fsid = " + fsid,
        "mon_host = v2:%s:%d" % (ADDRESS, port),
        "run_dir = %s/run" % root,
        "log_file = %s/log/$name.log" % root,
        "keyring = %s/$name.keyring" % root,
        "pid_file = $run_dir/$name.$pid.pid",
        "mon_data = %s/mon/$id" % root,
        "mgr_data = %s/mgr/$id" % root,
        "osd_data = %s/osd/$id" % root,
        "mds_data = %s/mds/$id" % root,
        "auth_allow_insecure_global_id_reclaim = false",
        # One OSD holds every object once, on a disk that may be fuller
        # than a monitor likes.
        "mon_allow_pool_size_one = true",
        "mon_warn_on_pool_no_redundancy = false",
        "mon_data_avail_warn = 1",
        "osd_pool_default_size = 1",
        "osd_pool_default_min_size = 1",
        "osd_pool_default_pg_autoscale_mode = off",
        "osd_crush_chooseleaf_type = 0",
        "osd_objectstore = bluestore",
        "bluestore_block_path = %s/osd/$id.block" % root,
        "bluestore_block_size = %d" % BLOCK_SIZE,
        "bluestore_block_create = true",
        "osd_memory_target = 939524096",  # the least the OSD takes
        "[mon]",
        "keyring = $mon_data/keyring",
    ]
    return "\n".join(lines + guide.BLOCKS["ceph-mds-conf"] +
                     guide.BLOCKS["ceph-client-conf"]) + "\n"


def free_port():
    with socket.socket() as probe:
        probe.bind((ADDRESS, 0))
        return probe.getsockname()[1]


def belongs_to(pid, root):
    """Whether process |pid| is one of the run in |root|'s: a daemon started
    with its configuration, or a client whose environment names it."""
    for part in ("cmdline", "environ"):
        with contextlib.suppress(OSError):
            with open("/proc/%d/%s" % (pid, part), "rb") as f:
                if os.fsencode(root + "/") in f.read():
                    return True
    return False


def run_processes(root, names="*"):
    """The processes of the run in |root| that still run, from their
    process id files; those of the daemons or clients |names| (a pattern,
    "client.*" say)."""
    found = []
    for path in glob.glob(os.path.join(root, "run", names + ".pid")):
        with contextlib.suppress(OSError, ValueError):
            with open(path) as f:
                pid = int(f.read())
            if alive(pid) and belongs_to(pid, root):
                found.append(pid)
    return found


def kill(pid):
    with contextlib.suppress(ProcessLookupError):
        os.kill(pid, signal.SIGKILL)


def unmount_clients(root):
    """Unmounts the clients of the run in |root|. An unmounted client ends by
    itself once it has told the metadata server; one that has not ended soon
    is killed."""
    for mount_point in shared_volume.mounts_under(root):
        shared_volume.unmount(mount_point)
    if not wait_for(lambda: not run_processes(root, "client.*"), 10):
        for pid in run_processes(root, "client.*"):
            kill(pid)


def remove_run(root):
    """Unmounts the clients of the run in |root|, kills what is left of its
    processes and removes the folder. Nothing of the cluster is kept, so
    nothing needs to stop in order."""
    unmount_clients(root)
    for pid in run_processes(root):
        kill(pid)
    shared_volume.remove_folder(root)


def remove_abandoned_runs(own_root):
    """Removes what earlier runs whose process is gone left."""
    for root in glob.glob(os.path.join(os.path.dirname(own_root), ROOT_PREFIX + "*")):
        match = re.match(re.escape(ROOT_PREFIX) + r"(\d+)-", os.path.basename(root))
        if root != own_root and match and not alive(int(match.group(1))):
            print("ceph volume: removing %s, left by a run that was killed" % root, flush=True)
            remove_run(root)


def proportional_memory(pids):
    """The memory that the processes |pids| take together, in MiB: each
    one's proportional set size, so that shared pages count once."""
    total = 0
    for pid in pids:
        with contextlib.suppress(OSError):
            with open("/proc/%d/smaps_rollup" % pid) as f:
                total += sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    return total / 1024


class CephVolume(shared_volume.Volume):
    """A CephFS file system with two clients mounted: |name| is the file
    system's name, |root| holds the cluster, the mount points and the logs;
    |started| says how long the start took and how much memory the cluster
    and its clients take at rest; leaving the block says how much they take
    at its end."""

    missing = staticmethod(missing)

    def __init__(self, time_limit=None):
        super().__init__(time_limit)
        self.name = FILE_SYSTEM
        self._environment = None

    def memory(self):
        """The memory that the cluster and its clients take now, in MiB."""
        return proportional_memory(run_processes(self.root))

    def _set_up(self):
        self._take_run_lock(ROOT_PREFIX + "%d-" % os.getpid())
        begun = time.monotonic()
        # Registered before anything starts: kills whatever is left of the
        # run's processes, the clients first, before its folder goes.
        self._undo.callback(remove_run, self.root)
        remove_abandoned_runs(self.root)
        for folder in ("run", "log", "mon/a", "mgr/x", "osd/0", "mds/a"):
            os.makedirs(os.path.join(self.root, folder))
        conf = os.path.join(self.root, "ceph.conf")
        fsid = str(uuid.uuid4())
        port = free_port()
        with open(conf, "w") as f:
            f.write(configuration(self.root, fsid, port))
        self._environment = dict(os.environ, CEPH_CONF=conf)
        self._make_keys()
        self._run("monmaptool", "--create", "--addv", "a", "[v2:%s:%d]" % (ADDRESS, port),
                  "--fsid", fsid, self._path("monmap"))
        self._run("ceph-mon", "--mkfs", "-i", "a", "--monmap", self._path("monmap"),
                  "--keyring", self._path("mon.keyring"))
        self._start("mon", "a")
        osd_uuid = str(uuid.uuid4())
        self._run("ceph", "osd", "new", osd_uuid, "0")
        self._run("ceph-osd", "-i", "0", "--mkfs", "--osd-uuid", osd_uuid)
        for kind, daemon_id in DAEMONS[1:]:
            self._start(kind, daemon_id)
        self._run("ceph", "osd", "pool", "create", FILE_SYSTEM + "_metadata", "8")
        self._run("ceph", "osd", "pool", "create", FILE_SYSTEM + "_data", "8")
        self._run("ceph", "fs", "new", FILE_SYSTEM, FILE_SYSTEM + "_metadata",
                  FILE_SYSTEM + "_data")
        values = dict(FILE_SYSTEM=FILE_SYSTEM, CLIENT_NAME=CLIENT_NAME)
        with open(self._path("client.%s.keyring" % CLIENT_NAME), "wb") as f:
            f.write(self._run(*guide.command("ceph-key", **values)))
        if not wait_for(self._file_system_active, START_TIME, 0.2):
            raise RuntimeError("no metadata server of %s active within %d s:\n%s" % (
                FILE_SYSTEM, START_TIME, shared_volume.log_tail(self._path("log/mds.a.log"))))
        cluster_up = time.monotonic() - begun
        self._mount_clients(values)
        os.chown(self.clients[0], self.user.pw_uid, self.user.pw_gid)
        self._undo.callback(lambda: print("cephfs: %.0f MiB at the end" % self.memory(),
                                          flush=True))
        self._check_as_the_guide_says(values)
        self._check_both_see_the_same_files()
        self.started = "cluster up in %.1f s, clients mounted and checked at %.1f s, " \
            "%.0f MiB at rest" % (cluster_up, time.monotonic() - begun, self.memory())

    def _path(self, name):
        return os.path.join(self.root, name)

    def _run(self, *args):
        """Runs a Ceph tool with the run's configuration; its output.
        Raises RuntimeError where it fails."""
        try:
            done = subprocess.run(list(args), env=self._environment, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=COMMAND_TIME)
        except subprocess.TimeoutExpired:
            raise RuntimeError("%s: no answer in %d s" % (" ".join(args), COMMAND_TIME))
        if done.returncode != 0:
            raise RuntimeError("%s failed: %s" % (
                " ".join(args), (done.stdout + done.stderr).decode(errors="replace").strip()))
        return done.stdout

    def _make_keys(self):
        """The monitor's key and each daemon's, in a keyring of its own
        where the configuration looks for it, all known to the monitor from
        its start."""
        monitor = self._path("mon.keyring")
        self._run("ceph-authtool", "--create-keyring", monitor, "--gen-key", "-n", "mon.",
                  "--cap", "mon", "allow *")
        for name, caps in CAPS.items():
            keyring = self._path(name + ".keyring")
            args = ["ceph-authtool", "--create-keyring", keyring, "--gen-key", "-n", name]
            for index in range(0, len(caps), 2):
                args += ["--cap", caps[index], caps[index + 1]]
            self._run(*args)
            self._run("ceph-authtool", monitor, "--import-keyring", keyring)

    def _start(self, kind, daemon_id):
        """Starts a daemon in the foreground, in a session of its own: Ctrl-C
        on the terminal must not stop it before the clients are unmounted."""
        name = "%s.%s" % (kind, daemon_id)
        with open(self._path("log/%s.out" % name), "wb") as out:
            daemon = subprocess.Popen(["ceph-" + kind, "-f", "-i", daemon_id],
                                      env=self._environment, stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=subprocess.STDOUT,
                                      start_new_session=True)
        self._undo.callback(self._stop, daemon)

    @staticmethod
    def _stop(daemon):
        kill(daemon.pid)
        daemon.wait()

    def _file_system_active(self):
        try:
            status = self._run("ceph", "mds", "stat").decode()
        except RuntimeError:
            return False
        return re.search(r"\b%s:1 \{0=a=up:active\}" % FILE_SYSTEM, status) is not None

    def _mount_clients(self, values):
        # Unmounted before the daemons go, so that each client ends at once.
        self._undo.callback(unmount_clients, self.root)
        mount_points = []
        for label in ("a", "b"):
            mount_point = self._path("client-" + label)
            os.mkdir(mount_point)
            client = dict(values, MOUNT=mount_point)
            if label == "a":
                done = self._mount(guide.command("ceph-mount", **client))
            else:
                fstab = self._path("fstab")
                with open(fstab, "w") as f:
                    f.write(guide.filled(guide.BLOCKS["ceph-fstab"][0], **client) + "\n")
                done = self._mount(["mount", "-T", fstab, mount_point])
            # mount.fuse.ceph answers 0 where ceph-fuse failed: the mount
            # table tells.
            if done.returncode != 0 or not shared_volume.mounted(mount_point):
                raise RuntimeError("client %s could not mount %s: %s\n%s" % (
                    label, FILE_SYSTEM, done.stdout.decode(errors="replace").strip(),
                    shared_volume.log_tail(self._path("log/client.%s.log" % CLIENT_NAME))))
            mount_points.append(mount_point)
        self.clients = tuple(mount_points)

    def _mount(self, args):
        return subprocess.run(args, env=self._environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=COMMAND_TIME)

    def _check_as_the_guide_says(self, values):
        """The guide's checks: the metadata server runs with the short tick,
        a client of the guide's name reads the setting that keeps it off
        the page cache, each mount point is a mount; and each client runs
        with that setting, as its admin socket says."""
        tick = self._run(*guide.command("ceph-check", 0, **values)).decode()
        if not re.search(r'"mds_tick_interval": "0\.2(0*)"', tick):
            raise RuntimeError("the metadata server's tick is not 0.2 s: " + tick.strip())
        for index, (setting, value) in enumerate((("fuse_disable_pagecache", "true"),
                                                  ("ms_client_mode", "secure")), 1):
            shown = self._run(*guide.command("ceph-check", index, **values)).decode().strip()
            if shown != value:
                raise RuntimeError("client.%s: %s is %r" % (CLIENT_NAME, setting, shown))
        for mount_point in self.clients:
            self._run(*guide.command("ceph-check", 3, **dict(values, MOUNT=mount_point)))
        sockets = glob.glob(self._path("run/ceph-client.%s.*.asok" % CLIENT_NAME))
        if len(sockets) != len(self.clients):
            raise RuntimeError("%d client admin sockets for %d clients" % (
                len(sockets), len(self.clients)))
        for path, (setting, value) in itertools.product(sockets, (
                ("fuse_disable_pagecache", "true"), ("ms_client_mode", "secure"))):
            shown = self._run("ceph", "--admin-daemon", path, "config", "get", setting).decode()
            if '"%s": "%s"' % (setting, value) not in shown:
                raise RuntimeError("the client at %s runs with %s" % (path, shown.strip()))
        self._check_checksums_only_refused()

    def _check_checksums_only_refused(self):
        """A client that offers checksums only, not secure mode, gets no
        answer from the monitor, nor from the OSD where a client in secure
        mode gets one (here: no such object)."""
        def told(*args):
            done = subprocess.run(list(args), env=self._environment, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=COMMAND_TIME)
            return done.returncode, done.stderr.decode(errors="replace").strip()
        status, _ = told("ceph", "--connect-timeout", str(REFUSED_TIME),
                         "--ms_mon_client_mode=crc", "status")
        if status == 0:
            raise RuntimeError("the monitor answered a client in crc mode")
        for mode, answer in (("secure", "(2) No such file"), ("crc", "(110) Connection timed out")):
            _, error = told("rados", "--rados_osd_op_timeout=%d" % REFUSED_TIME,
                            "--ms_client_mode=" + mode, "-p", FILE_SYSTEM + "_data", "stat",
                            "no-such-object")
            if answer not in error:
                raise RuntimeError("the OSD's answer to a client in %s mode is not %r: %s" % (
                    mode, answer, error))
