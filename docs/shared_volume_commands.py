"""The commands and settings that make a GlusterFS volume or a CephFS file
system fit to hold a shared data folder, mount it on a client and check
both: the one copy of them.

docs/guide.py puts them into teller(1) and the README's guide, and the
shared-volume tests (testing/drivers/shared_volume.py, ceph_volume.py) run
them. They hold the placeholders SERVER, BRICK, VOLUME, MOUNT, CLIENTS,
FILE_SYSTEM and CLIENT_NAME, which filled() replaces; a line is one shell
command, pasted as it stands, or in the blocks named ceph-*-conf one line
of a Ceph configuration file.
"""

import re
import shlex

# GlusterFS 10's client-side performance translators (`gluster volume set
# help`), every one off: each caches names, attributes or contents on the
# client, or reorders writes (client-io-threads caches nothing but is one
# of them; flush-behind is write-behind's closing part).
CACHES_OFF = ("quick-read", "io-cache", "read-ahead", "write-behind", "flush-behind",
              "stat-prefetch", "open-behind", "readdir-ahead", "nl-cache",
              "parallel-readdir", "client-io-threads")

# The kernel's caches of names, attributes and missing names off, and file
# contents read and written past its page cache.
MOUNT_OPTIONS = "entry-timeout=0,attribute-timeout=0,negative-timeout=0,direct-io-mode=enable"

# The blocks that the guide shows, by name; each is a list of lines.
BLOCKS = {
    "volume": [
        "gluster volume create VOLUME SERVER:BRICK",
        "gluster volume set VOLUME " + " ".join("performance.%s off" % name for name in CACHES_OFF),
        "gluster volume start VOLUME",
    ],
    "create-force": ["gluster volume create VOLUME SERVER:BRICK force"],
    "allow": ["gluster volume set VOLUME auth.allow CLIENTS"],
    "mount": ["mount -t glusterfs -o %s SERVER:/VOLUME MOUNT" % MOUNT_OPTIONS],
    "fstab": ["SERVER:/VOLUME MOUNT glusterfs _netdev,%s 0 0" % MOUNT_OPTIONS],
    "check": ["gluster volume info VOLUME", "ps -ww -o args -C glusterfs"],
    # CephFS. The metadata servers look at the other clients' renames and
    # removals every tick, so a lookup can wait for a whole tick (5 s by
    # default).
    "ceph-mds-conf": ["[mds]", "mds_tick_interval = 0.2"],
    # ceph-fuse's page cache keeps what a client read after another client
    # overwrote it with as many bytes.
    "ceph-client-conf": ["[client]", "fuse_disable_pagecache = true"],
    "ceph-key": ["ceph fs authorize FILE_SYSTEM client.CLIENT_NAME / rw"],
    "ceph-mount": ["ceph-fuse --id CLIENT_NAME --client_fs FILE_SYSTEM MOUNT"],
    "ceph-fstab": ["none MOUNT fuse.ceph ceph.id=CLIENT_NAME,ceph.client_fs=FILE_SYSTEM,"
                   "_netdev,defaults 0 0"],
    "ceph-check": ["ceph tell 'mds.*' config get mds_tick_interval",
                   "ceph-conf --name client.CLIENT_NAME fuse_disable_pagecache",
                   "mountpoint MOUNT"],
}

PLACEHOLDERS = ("SERVER", "BRICK", "VOLUME", "MOUNT", "CLIENTS", "FILE_SYSTEM", "CLIENT_NAME")


def filled(line, **values):
    """|line| with each placeholder named in |values| replaced by its value;
    raises KeyError where the line holds a placeholder left without one."""
    def value(match):
        return values[match.group(0)]
    return re.sub(r"\b(%s)\b" % "|".join(PLACEHOLDERS), value, line)


def command(block, index=0, **values):
    """Line |index| of |block| as the argument list it gives, each word
    filled in (a value may hold spaces)."""
    return [filled(word, **values) for word in shlex.split(BLOCKS[block][index])]


def client_arguments():
    """The arguments that a client mounted with MOUNT_OPTIONS shows on its
    command line, one for each option (`--entry-timeout=0`, ...)."""
    return ["--" + option for option in MOUNT_OPTIONS.split(",")]
