"""One data folder shared by two teller machines: a GlusterFS volume mounted
by two FUSE clients on this machine.

Each client is a glusterfs process of its own with its own mount point, so
the two see each other's files only through the volume's server, as two
machines would, and a lock taken through one reaches the other only if the
file system carries it to the server. The volume is set up as a bank's
share must be: nothing cached on the client side, neither by GlusterFS's
performance translators nor by the kernel; TLS on the management port and
the brick's; root squashed, and the volume owned by the bank's user, as
whom the programs run.

The volume is made, mounted and checked by the guide's own commands
(docs/shared_volume_commands.py, which teller(1) and the README show), run
as they stand with the placeholders filled in: `force` on the create line,
since the brick lies in the temporary folder; the first client mounted by
the guide's mount line, the second by its fstab line (`mount -T`). SERVER
is 127.0.0.2: a loopback address, so that nothing leaves the machine, which
gluster's CLI takes where it refuses "localhost" and 127.0.0.1. Besides the
guide's checks (`gluster volume info`, the brick's port, the clients'
command lines, the data folder made as the bank's user), the volume is
checked to hold every option as the volume's settings (`gluster volume get
VOLUME all`), its client graph (`gluster system:: getspec VOLUME`) to hold
no performance translator, the management port and the brick's to refuse a
connection without the run's certificate, and root on a client to be
refused a file of the bank's user.

The TLS files (the guide's key, certificate and authorities file in
/usr/lib/ssl, and /var/lib/glusterd/secure-access) are the machine's, not
the run's: where a file of them is there already and no run placed it,
SharedVolume() raises Unavailable, as where a glusterd runs that no run
started, since that one could not speak TLS.

Use:

    with shared_volume.SharedVolume() as volume:
        a, b = volume.folder("case")   # one folder as each client sees it

Where glusterd, the gluster CLI, glusterfs, mount.glusterfs or /dev/fuse is
missing, or the caller is not root, SharedVolume() raises Unavailable with
a one-line reason; a test driver then exits with SKIPPED (77). Whatever
ends the block (an error, Ctrl-C, SIGTERM, SIGHUP or the time limit) both
clients are unmounted, the volume is stopped and deleted, its brick and the
brick's log are removed, glusterd is stopped if it was started here, and
what the run placed on the machine (the TLS files, the bank's user where
the run made it) is removed. What a run killed outright leaves (mounts,
volume, brick, the glusterd it started, what it placed) is removed by the
next run. One run at a time: a second waits.

Volume, the part that is the same whatever the file system (signals, the
time limit, the run lock, the bank's user, the two clients' folders), is
CephVolume's too (ceph_volume.py). Its as_user() runs a part of the run,
the cases say, as the bank's user.
"""

import contextlib
import ctypes
import fcntl
import os
import pwd
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import traceback
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "docs"))
import shared_volume_commands as guide  # noqa: E402 (importable once docs/ is on sys.path)

SKIPPED = 77  # the exit status that CTest is told means "skipped"
SERVER = "127.0.0.2"
CLIENTS = "127.0.0.*"  # the addresses that the clients reach SERVER from
NAME_PREFIX = "zelbshare-"  # a volume's name: NAME_PREFIX, the run's process id, a random part
ROOT_PREFIX = "zelb-shared-"  # a run's folder: brick, mount points, logs
TOOLS = ("glusterd", "gluster", "glusterfs", "mount.glusterfs")
COMMAND_TIME = 60  # seconds for one gluster command
START_TIME = 60  # seconds for glusterd to answer
STATE = "/run/lock" if os.path.isdir("/run/lock") else tempfile.gettempdir()
# Held while a volume is in use, so that two runs never share a glusterd
# that one of them stops.
RUN_LOCK = os.path.join(STATE, "zelb-shared-volume.lock")
# The process id of the glusterd that a run started, while it runs.
GLUSTERD_STARTED = os.path.join(STATE, "zelb-shared-volume.glusterd")
# What a run placed outside its folder, while it runs, one a line: a path,
# or "user NAME". Each is written here before it is made.
PLACED = os.path.join(STATE, "zelb-shared-volume.placed")
# The bank's user, as whom the programs run; made where the machine has
# none of this name.
BANK_USER = "zelbbank"
TLS_NAME = "zelb-bank"  # the name in the run's certificate, the one auth.ssl-allow lets in
TLS_FILES = (guide.TLS_KEY, guide.TLS_CERTIFICATE, guide.TLS_AUTHORITIES, guide.SECURE_ACCESS)


class Unavailable(Exception):
    """Something the volume needs is missing; the message is one line."""


class Interrupted(KeyboardInterrupt):
    """A signal or the time limit ended the run. A KeyboardInterrupt, so that
    unittest stops on it instead of counting it as one test's error."""


def missing_for(software, tools, root_for):
    """Why no volume of |software| can be made here: the caller is not root
    (which |root_for| needs), or one of |tools| or /dev/fuse is missing; or
    None."""
    if os.geteuid() != 0:
        return "needs root (%s)" % root_for
    absent = [tool for tool in tools if shutil.which(tool) is None]
    if not os.path.exists("/dev/fuse"):
        absent.append("/dev/fuse")
    if absent:
        return "%s or FUSE missing: no %s" % (software, ", ".join(absent))
    return None


def missing():
    """Why no volume can be made here, or None."""
    return missing_for("GlusterFS", TOOLS, "mounting and glusterd")


def gluster(*args, check=True):
    """Runs the gluster CLI in script mode; its output."""
    try:
        done = subprocess.run(["gluster", "--mode=script"] + list(args), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=COMMAND_TIME)
    except subprocess.TimeoutExpired:
        if check:
            raise RuntimeError("gluster %s: no answer in %d s" % (" ".join(args), COMMAND_TIME))
        return ""
    output = done.stdout.decode(errors="replace")
    if check and done.returncode != 0:
        raise RuntimeError("gluster %s failed: %s" % (" ".join(args), output.strip()))
    return output


def glusterd_answers():
    try:
        return subprocess.run(["gluster", "--mode=script", "volume", "info"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=COMMAND_TIME).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def mounted(mount_point):
    mount_point = os.path.realpath(mount_point)
    with open("/proc/self/mounts") as mounts:
        return any(line.split()[1] == mount_point for line in mounts if line.strip())


def mounts_of(volume):
    """The mount points of |volume|'s clients."""
    found = []
    with open("/proc/self/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            if len(fields) > 2 and fields[2] == "fuse.glusterfs" and \
                    fields[0].endswith(":/" + volume):
                found.append(fields[1].replace("\\040", " "))
    return found


def unmount(mount_point):
    """Unmounts |mount_point|; lazily if something still holds it."""
    if not mounted(mount_point):
        return
    if subprocess.run(["umount", mount_point], stderr=subprocess.DEVNULL).returncode != 0:
        subprocess.run(["umount", "-l", mount_point], stderr=subprocess.DEVNULL)


def bricks_of(volume):
    return re.findall(r"(?m)^Brick\d+: [^:]+:(.*)$", gluster("volume", "info", volume, check=False))


def brick_log(brick):
    """The log that glusterd gives the brick process of |brick|."""
    return "/var/log/glusterfs/bricks/%s.log" % brick.strip("/").replace("/", "-")


def remove_volume(volume):
    """Unmounts, stops and deletes |volume| and removes its bricks, as far as
    each step goes; the bricks' folders too where a run made them."""
    bricks = bricks_of(volume)
    for mount_point in mounts_of(volume):
        unmount(mount_point)
        remove_client_log(mount_point)
    gluster("volume", "stop", volume, "force", check=False)
    gluster("volume", "delete", volume, check=False)
    for brick in bricks:
        shutil.rmtree(brick, ignore_errors=True)
        with contextlib.suppress(OSError):
            os.remove(brick_log(brick))
        root = os.path.dirname(brick)
        if os.path.basename(root).startswith(ROOT_PREFIX):
            remove_folder(root)


def mounts_under(root):
    """The mount points inside the folder |root|."""
    with open("/proc/self/mounts") as mounts:
        points = [line.split()[1].replace("\\040", " ") for line in mounts if line.strip()]
    return [point for point in points if point.startswith(root + "/")]


def remove_folder(root):
    """Removes |root|, a run's folder, unless a client is still mounted in
    it: removing through a mount would empty the volume, not the folder."""
    if mounts_under(root):
        print("shared volume: %s is still mounted, left in place" % root, flush=True)
        return
    shutil.rmtree(root, ignore_errors=True)


def stop_glusterd(pid, daemon=None):
    """Stops the glusterd that a run started: |daemon| itself, or |pid|
    where a killed run started it."""
    with contextlib.suppress(OSError):
        os.remove(GLUSTERD_STARTED)
    with contextlib.suppress(ProcessLookupError):
        os.kill(pid, signal.SIGTERM)
    if daemon is not None:
        try:
            daemon.wait(20)
        except subprocess.TimeoutExpired:
            daemon.kill()
            daemon.wait()
    elif not wait_for(lambda: not alive(pid), 20):
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)


def alive(pid):
    """Whether process |pid| runs (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def remove_abandoned_volumes():
    """Removes the volumes of earlier runs whose process is gone (killed
    outright, with no chance to clean up)."""
    for volume in gluster("volume", "list", check=False).split():
        match = re.match(re.escape(NAME_PREFIX) + r"(\d+)-", volume)
        if match and not alive(int(match.group(1))):
            print("shared volume: removing %s, left by a run that was killed" % volume,
                  flush=True)
            remove_volume(volume)


def wait_for(condition, seconds, interval=0.1):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(interval)
    return True


def log_tail(path, lines=15):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return "(no log at %s)\n" % path


def run_command(args):
    """Runs |args| with no input; the finished process, its output in
    |stdout| (standard error too)."""
    return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=COMMAND_TIME)


def run_guide_line(block, index=0, **values):
    """Runs line |index| of the guide's |block| of commands as it stands,
    filled in with |values|; its output. Raises RuntimeError where it fails."""
    args = guide.command(block, index, **values)
    done = run_command(args)
    output = done.stdout.decode(errors="replace")
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), output.strip()))
    return output


def run_shell_line(block, index=0, **values):
    """Runs line |index| of the guide's |block|, one that needs a shell (a
    redirection), filled in with |values|."""
    line = guide.filled(guide.BLOCKS[block][index], **values)
    done = run_command(["sh", "-c", line])
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (line, done.stdout.decode(errors="replace").strip()))


def remove_placed():
    """Removes what |PLACED| names, the list too: a run's at its end, or
    what a run killed outright left."""
    try:
        with open(PLACED) as f:
            placed = [line for line in f.read().splitlines() if line]
    except FileNotFoundError:
        return
    for entry in reversed(placed):
        if entry.startswith("user "):
            remove_user(entry.split(" ", 1)[1])
        else:
            with contextlib.suppress(FileNotFoundError):
                os.remove(entry)
    os.remove(PLACED)


def remove_user(name):
    with contextlib.suppress(KeyError):
        uid = pwd.getpwnam(name).pw_uid
        # Wine's server folder, the one thing of the user's outside the run.
        shutil.rmtree("/tmp/.wine-%d" % uid, ignore_errors=True)
        subprocess.run(["userdel", name], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       timeout=COMMAND_TIME)


CAP_DAC_READ_SEARCH, CAP_SYS_PTRACE = 2, 19
TRACING = (CAP_DAC_READ_SEARCH, CAP_SYS_PTRACE)
PR_SET_KEEPCAPS = 8
PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE = 47, 2
CAPABILITY_VERSION_3 = 0x20080522


def keep_tracing():
    """Keeps the capabilities TRACING, and only them, across the next
    setuid() and every exec after it. The programs make themselves not
    dumpable, which makes their /proc/PID/fd root's: strace needs both to
    read the names of their open files, by which the cases' kill points
    pick a call. CAP_DAC_READ_SEARCH lets read any file; the files of the
    cases are all the bank's user's own, and the share itself decides by
    the user's number."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_KEEPCAPS)")

    def after_setuid():
        header = (ctypes.c_uint32 * 2)(CAPABILITY_VERSION_3, 0)
        bits = sum(1 << capability for capability in TRACING)
        data = (ctypes.c_uint32 * 6)(bits, bits, bits, 0, 0, 0)  # effective, permitted, inheritable
        if libc.capset(header, data) != 0:
            raise OSError(ctypes.get_errno(), "capset")
        for capability in TRACING:
            if libc.prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, capability, 0, 0) != 0:
                raise OSError(ctypes.get_errno(), "prctl(PR_CAP_AMBIENT_RAISE)")
    return after_setuid


def run_as(user, function):
    """Runs |function| in a child process as |user| (a pwd entry), with no
    supplementary groups and no capabilities but TRACING; the child's
    exit status: |function|'s result, or 1 where it raised (its traceback
    on standard error). Whatever ends the wait ends the child too."""
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:
        status = 1
        try:
            os.setgroups([])
            os.setgid(user.pw_gid)
            after_setuid = keep_tracing()
            os.setuid(user.pw_uid)
            after_setuid()
            os.environ.update(USER=user.pw_name, LOGNAME=user.pw_name)
            if not os.access(sys.executable, os.X_OK):
                # A Python of root's own, under a folder of root's.
                sys.executable = shutil.which("python3", path="/usr/bin:/bin")
            status = function()
        except BaseException:
            traceback.print_exc()
        finally:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(status)
    try:
        return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
    except BaseException:
        # SIGTERM lets the child's cases end their programs first.
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGTERM)
        if not wait_for(lambda: os.waitpid(pid, os.WNOHANG)[0] != 0, 20):
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        raise


def tls_answers(port, certificate):
    """Whether the server at |port| keeps a TLS connection open for a
    client that offers |certificate| (a (certificate, key) pair) or none.
    A server that refuses one ends it at the handshake or right after."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    if certificate:
        context.load_cert_chain(*certificate)
    try:
        with socket.create_connection((SERVER, port), timeout=10) as raw:
            with context.wrap_socket(raw) as tls:
                tls.settimeout(1)
                return tls.recv(1) != b""
    except socket.timeout:
        return True  # still open, waiting for the client's first call
    except (ssl.SSLError, ConnectionError):
        return False


def client_log(mount_point):
    """The log that a client mounted at |mount_point| writes by default."""
    return "/var/log/glusterfs/%s.log" % mount_point.strip("/").replace("/", "-")


def remove_client_log(mount_point):
    with contextlib.suppress(OSError):
        os.remove(client_log(mount_point))


class Volume:
    """What a shared volume does the same whatever its file system: a
    context manager that sets the volume up on entry and removes everything
    it made on exit, however the block ends; |clients| holds the two mount
    points, |root| the run's local folder, owned by the bank's user |user|
    (a pwd entry), where a caller may keep files of its own until the end,
    |started| what the start measured, if anything.
    A file system's class gives missing() and _set_up(), which registers
    the undoing of each step on self._undo as it goes."""

    def __init__(self, time_limit=None):
        reason = self.missing()
        if reason:
            raise Unavailable(reason)
        self.time_limit = time_limit
        self.clients = ()
        self.root = None
        self.user = None
        self.started = ""
        self._undo = contextlib.ExitStack()
        self._handlers = {}

    @staticmethod
    def missing():
        """Why no volume of this kind can be made here, or None."""
        raise NotImplementedError

    def __enter__(self):
        self._catch_signals()
        try:
            self._set_up()
        except BaseException:
            self._tear_down()
            raise
        return self

    def __exit__(self, *exc):
        self._tear_down()
        return False

    def as_user(self, function):
        """Runs |function| as the bank's user, with |root| as its home; its
        exit status (see run_as)."""
        def at_home():
            os.environ["HOME"] = self.root
            return function()
        return run_as(self.user, at_home)

    def folder(self, name):
        """Makes the folder |name| through the first client, as the bank's
        user does; the paths by which the two clients see it, once the
        second sees it too."""
        first, second = (os.path.join(client, name) for client in self.clients)
        os.mkdir(first, 0o700)  # the user's alone, as the programs want it
        if not wait_for(lambda: os.path.isdir(second), 10):
            raise RuntimeError("the second client does not see the folder %s" % name)
        return first, second

    def _set_up(self):
        raise NotImplementedError

    def _take_run_lock(self, root_prefix):
        """Waits for the other runs to end, removes what a killed one placed,
        then finds or makes the bank's user and makes the run's folder,
        owned by that user. What the run places is removed at its end,
        under the lock, after everything else."""
        lock = open(RUN_LOCK, "w")
        self._undo.callback(lock.close)
        if not wait_for(lambda: self._try_lock(lock), 600, 0.5):
            raise RuntimeError("another shared volume run holds %s" % RUN_LOCK)
        remove_placed()
        self._undo.callback(remove_placed)
        self.user = self._bank_user()
        self.root = tempfile.mkdtemp(prefix=root_prefix)
        self._undo.callback(remove_folder, self.root)
        os.chown(self.root, self.user.pw_uid, self.user.pw_gid)

    def _place(self, entry):
        """Notes |entry| (a path, or "user NAME") as placed by the run,
        before it is made."""
        with open(PLACED, "a") as f:
            f.write(entry + "\n")

    def _bank_user(self):
        with contextlib.suppress(KeyError):
            return pwd.getpwnam(BANK_USER)
        self._place("user " + BANK_USER)
        done = run_command(["useradd", "--system", "--user-group", "--no-create-home",
                            "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin",
                            BANK_USER])
        if done.returncode != 0:
            raise RuntimeError("useradd %s failed: %s" % (
                BANK_USER, done.stdout.decode(errors="replace").strip()))
        return pwd.getpwnam(BANK_USER)

    @staticmethod
    def _try_lock(lock):
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False

    def _check_both_see_the_same_files(self):
        """As the bank's user: a file made through one client is seen
        through the other, and its removal too."""
        if self.as_user(self._both_see_the_same_files) != 0:
            raise RuntimeError("the two clients do not see the same files (as above)")

    def _both_see_the_same_files(self):
        first, second = self.clients
        marker = ".zelb-shared-%s" % uuid.uuid4().hex
        content = uuid.uuid4().hex.encode()
        with open(os.path.join(first, marker), "wb") as f:
            f.write(content)

        def second_reads_it():
            try:
                with open(os.path.join(second, marker), "rb") as f:
                    return f.read() == content
            except OSError:
                return False
        if not wait_for(second_reads_it, 10):
            raise RuntimeError("the second client does not see the first client's file")
        os.remove(os.path.join(second, marker))
        if not wait_for(lambda: not os.path.exists(os.path.join(first, marker)), 10):
            raise RuntimeError("the first client still sees a file the second removed")
        return 0

    def _catch_signals(self):
        def interrupt(signum, _frame):
            if signum == signal.SIGALRM:
                raise Interrupted("time limit of %d s reached" % self.time_limit)
            raise Interrupted("ended by signal %d" % signum)
        with contextlib.suppress(ValueError):  # not the main thread: left as they are
            for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
                self._handlers[signum] = signal.signal(signum, interrupt)
            if self.time_limit:
                signal.alarm(self.time_limit)

    def _tear_down(self):
        # Neither a second Ctrl-C, a signal nor the clock may cut the
        # cleanup short.
        if self.time_limit and self._handlers:
            signal.alarm(0)
        with contextlib.suppress(ValueError):  # not the main thread
            for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                previous = signal.signal(signum, signal.SIG_IGN)
                self._handlers.setdefault(signum, previous)
        try:
            self._undo.close()
        finally:
            for signum, handler in self._handlers.items():
                signal.signal(signum, handler)
            self._handlers = {}


class SharedVolume(Volume):
    """A started GlusterFS volume with two clients mounted: |name| is the
    volume's name, |root| holds its brick, mount points and logs."""

    missing = staticmethod(missing)

    def __init__(self, time_limit=None):
        super().__init__(time_limit)
        self.name = "%s%d-%s" % (NAME_PREFIX, os.getpid(), uuid.uuid4().hex[:8])
        self.brick_port = None

    def _set_up(self):
        undo = self._undo
        self._take_run_lock(ROOT_PREFIX)
        self._stop_a_glusterd_without_tls()
        self._place_tls_files()
        self._start_glusterd()
        remove_abandoned_volumes()

        brick = os.path.join(self.root, "brick")
        os.mkdir(brick)
        values = dict(SERVER=SERVER, BRICK=brick, VOLUME=self.name, CLIENTS=CLIENTS,
                      NAMES=TLS_NAME, USER=self.user.pw_name, USER_ID=str(self.user.pw_uid),
                      GROUP_ID=str(self.user.pw_gid))
        run_guide_line("create-force", **values)
        undo.callback(remove_volume, self.name)
        run_guide_line("volume", 1, **values)
        for block in ("tls-volume", "squash", "start", "allow"):
            run_guide_line(block, **values)
        self._check_no_client_cache()

        mount_points = []
        for label, mount in (("a", self._mount), ("b", self._mount_by_fstab)):
            mount_point = os.path.join(self.root, "client-" + label)
            os.mkdir(mount_point)
            undo.callback(remove_client_log, mount_point)
            undo.callback(unmount, mount_point)
            done = mount(dict(values, MOUNT=mount_point))
            if done.returncode != 0 or not mounted(mount_point):
                raise RuntimeError("client %s could not mount %s: %s\n%s" % (
                    label, self.name, done.stdout.decode(errors="replace").strip(),
                    log_tail(client_log(mount_point))))
            mount_points.append(mount_point)
        self.clients = tuple(mount_points)
        self._check_as_the_guide_says(values)
        self._check_both_see_the_same_files()
        self._check_guards(values)

    @staticmethod
    def _mount(values):
        return run_command(guide.command("mount", **values))

    def _mount_by_fstab(self, values):
        fstab = os.path.join(self.root, "fstab")
        with open(fstab, "w") as f:
            f.write(guide.filled(guide.BLOCKS["fstab"][0], **values) + "\n")
        return run_command(["mount", "-T", fstab, values["MOUNT"]])

    def _stop_a_glusterd_without_tls(self):
        """Stops the glusterd that a killed run left, which may speak no TLS
        on the management port; refuses to go on beside this machine's own."""
        started = self._glusterd_started_by_a_run()
        if started:
            stop_glusterd(started)
        elif glusterd_answers():
            raise Unavailable("a glusterd that no run started answers: the test needs one of "
                              "its own, started with TLS on")

    def _place_tls_files(self):
        """The run's key and certificate, an authorities file of that one
        certificate, and TLS on the management port, by the guide's lines;
        files of the machine's, removed at the end. Where one is there
        already, the machine's own, it raises Unavailable."""
        present = [path for path in TLS_FILES if os.path.lexists(path)]
        if present:
            raise Unavailable("this machine has GlusterFS TLS files of its own: %s" %
                              ", ".join(present))
        for path in TLS_FILES:
            self._place(path)
        for index in range(len(guide.BLOCKS["tls-certificate"])):
            run_guide_line("tls-certificate", index, NAME=TLS_NAME)
        run_shell_line("tls-authorities", CERTIFICATES=guide.TLS_CERTIFICATE)
        run_guide_line("tls-management")

    def _start_glusterd(self):
        log = open(os.path.join(self.root, "glusterd.out"), "wb")
        self._undo.callback(log.close)
        # A session of its own: Ctrl-C on the terminal must not stop it
        # before the volume is stopped and deleted.
        daemon = subprocess.Popen(["glusterd", "-N"], stdin=subprocess.DEVNULL, stdout=log,
                                  stderr=subprocess.STDOUT, start_new_session=True)
        with open(GLUSTERD_STARTED, "w") as f:
            f.write("%d\n" % daemon.pid)
        self._undo.callback(stop_glusterd, daemon.pid, daemon)
        if not wait_for(lambda: daemon.poll() is None and glusterd_answers(), START_TIME, 0.5):
            raise RuntimeError("glusterd -N did not answer within %d s: %s" % (
                START_TIME, log_tail(log.name)))

    @staticmethod
    def _glusterd_started_by_a_run():
        """The process id of the glusterd that a run started, if it runs."""
        try:
            with open(GLUSTERD_STARTED) as f:
                pid = int(f.read())
            with open("/proc/%d/comm" % pid) as f:
                if f.read().strip() == "glusterd":
                    return pid
        except (OSError, ValueError):
            pass
        with contextlib.suppress(OSError):
            os.remove(GLUSTERD_STARTED)
        return None

    def _check_no_client_cache(self):
        settings = gluster("volume", "get", self.name, "all")
        for option in guide.CACHES_OFF:
            if not re.search(r"(?m)^performance\.%s\s+(off|false|disable)\b" % re.escape(option),
                             settings):
                raise RuntimeError("volume %s: performance.%s is not off" % (self.name, option))
        graph = gluster("system::", "getspec", self.name, check=False)
        if "type protocol/client" in graph:
            cached = re.findall(r"type (performance/\S+)", graph)
            if cached:
                raise RuntimeError("volume %s: the client graph still holds %s" % (
                    self.name, ", ".join(cached)))

    def _check_as_the_guide_says(self, values):
        """The guide's own checks: the volume's information lists every
        option the guide sets, its status an online brick with a port that
        the firewall's range holds, and each client's command line shows
        every mount option."""
        info = run_guide_line("check", 0, **values)
        expected = ["performance.%s: off" % option for option in guide.CACHES_OFF]
        expected += ["client.ssl: on", "server.ssl: on", "auth.ssl-allow: " + TLS_NAME,
                     "server.root-squash: on", "storage.owner-uid: " + values["USER_ID"],
                     "storage.owner-gid: " + values["GROUP_ID"], "auth.allow: " + CLIENTS]
        for line in expected:
            if not re.search(r"(?m)^%s$" % re.escape(line), info):
                raise RuntimeError("gluster volume info %s shows no %r" % (self.name, line))
        self.brick_port = self._brick_port(run_guide_line("check", 1, **values))
        clients = run_guide_line("check", 2, **values).splitlines()
        for mount_point in self.clients:
            args = [line.split() for line in clients if line.split()[-1:] == [mount_point]]
            if len(args) != 1 or not set(guide.client_arguments()) <= set(args[0]):
                raise RuntimeError("the client at %s does not show %s: %s" % (
                    mount_point, " ".join(guide.client_arguments()), args))

    def _brick_port(self, status):
        """The port of the one brick that |status| shows online (a long
        path wraps its line)."""
        match = re.search(r"(?ms)^Brick %s:.*?\s(\d+)\s+(?:\d+|N/A)\s+Y\s+\d+\s*$" %
                          re.escape(SERVER), status)
        low, high = guide.BRICK_PORTS
        if not match or not low <= int(match.group(1)) <= high:
            raise RuntimeError("gluster volume status %s shows no brick online on a port "
                               "from %d to %d:\n%s" % (self.name, low, high, status))
        return int(match.group(1))

    def _check_guards(self, values):
        """The data folder is made by the guide's line, as the bank's user;
        root on a client is refused a file of that user's, and glusterd
        and the brick answer only a client with the run's certificate."""
        bank = os.path.join(self.clients[0], "bank")
        run_guide_line("folder", **dict(values, MOUNT=self.clients[0]))
        owner = os.stat(bank)
        if (owner.st_uid, owner.st_gid) != (self.user.pw_uid, self.user.pw_gid):
            raise RuntimeError("%s belongs to %d:%d, not to %s" % (
                bank, owner.st_uid, owner.st_gid, self.user.pw_name))
        secret = os.path.join(bank, "12345.zb")

        def write_secret():
            with open(os.open(secret, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as f:
                f.write("the bank's user's own\n")
            return 0
        if self.as_user(write_secret) != 0:
            raise RuntimeError("the bank's user could not write in %s" % bank)
        try:
            with open(secret):
                raise RuntimeError("root on a client reads %s: root is not squashed" % secret)
        except PermissionError:
            pass
        certificate = (guide.TLS_CERTIFICATE, guide.TLS_KEY)
        for port in (guide.MANAGEMENT_PORT, self.brick_port):
            if not tls_answers(port, certificate):
                raise RuntimeError("port %d refuses the run's own certificate" % port)
            if tls_answers(port, None):
                raise RuntimeError("port %d answers a client without a certificate" % port)
