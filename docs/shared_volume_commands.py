"""The commands and settings that make a GlusterFS volume or a CephFS file
system fit to hold a shared data folder, mount it on a client and check
both: the one copy of them.

docs/guide.py puts them into teller(1) and the README's guide, and the
shared-volume tests (testing/drivers/shared_volume.py, ceph_volume.py) run
them. They hold the placeholders of PLACEHOLDERS, which filled() replaces;
a line is one shell command, pasted as it stands, or in the blocks named
ceph-*-conf one line of a Ceph configuration file.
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

# Where GlusterFS's TLS files lie: Debian's build reads them from its
# OpenSSL folder (with the files only in /etc/ssl a volume with TLS on does
# not start: "Commit failed on localhost").
TLS_KEY = "/usr/lib/ssl/glusterfs.key"
TLS_CERTIFICATE = "/usr/lib/ssl/glusterfs.pem"
TLS_AUTHORITIES = "/usr/lib/ssl/glusterfs.ca"
# Its presence makes glusterd and every GlusterFS client speak TLS on the
# management port too.
SECURE_ACCESS = "/var/lib/glusterd/secure-access"
# The ports a firewall must guard: glusterd's, and the range that bricks
# take theirs from.
MANAGEMENT_PORT = 24007
BRICK_PORTS = (49152, 60999)
GUARDED_PORTS = "{ %d, %d-%d }" % ((MANAGEMENT_PORT,) + BRICK_PORTS)

# The blocks that the guide shows, by name; each is a list of lines.
BLOCKS = {
    "volume": [
        "gluster volume create VOLUME SERVER:BRICK",
        "gluster volume set VOLUME " + " ".join("performance.%s off" % name for name in CACHES_OFF),
    ],
    "create-force": ["gluster volume create VOLUME SERVER:BRICK force"],
    "tls-certificate": [
        "openssl req -x509 -newkey rsa:3072 -nodes -days 3650 -subj /CN=NAME -keyout %s -out %s"
        % (TLS_KEY, TLS_CERTIFICATE),
        "chmod 0600 " + TLS_KEY,
    ],
    "tls-authorities": ["cat CERTIFICATES > " + TLS_AUTHORITIES],
    "tls-management": ["touch " + SECURE_ACCESS],
    "tls-volume": ["gluster volume set VOLUME client.ssl on server.ssl on auth.ssl-allow NAMES"],
    "squash": ["gluster volume set VOLUME server.root-squash on storage.owner-uid USER_ID "
               "storage.owner-gid GROUP_ID"],
    "start": ["gluster volume start VOLUME"],
    "allow": ["gluster volume set VOLUME auth.allow CLIENTS"],
    "firewall": [
        "nft add table inet bank",
        "nft add chain inet bank input '{ type filter hook input priority 0; policy accept; }'",
        "nft add rule inet bank input iifname lo accept",
        "nft add rule inet bank input ip saddr NETWORK tcp dport '%s' accept" % GUARDED_PORTS,
        "nft add rule inet bank input tcp dport '%s' drop" % GUARDED_PORTS,
    ],
    "mount": ["mount -t glusterfs -o %s SERVER:/VOLUME MOUNT" % MOUNT_OPTIONS],
    "fstab": ["SERVER:/VOLUME MOUNT glusterfs _netdev,%s 0 0" % MOUNT_OPTIONS],
    "check": ["gluster volume info VOLUME", "gluster volume status VOLUME",
              "ps -ww -o args -C glusterfs"],
    "folder": ["runuser -u USER -- mkdir -m 0700 MOUNT/bank"],
    # CephFS. The metadata servers look at the other clients' renames and
    # removals every tick, so a lookup can wait for a whole tick (5 s by
    # default).
    "ceph-mds-conf": ["[mds]", "mds_tick_interval = 0.2"],
    # ceph-fuse's page cache keeps what a client read after another client
    # overwrote it with as many bytes.
    "ceph-client-conf": ["[client]", "fuse_disable_pagecache = true"],
    # Every connection encrypted and signed: the clients' and the daemons'
    # among themselves, to the monitors too (whose default also takes crc,
    # checksums only).
    "ceph-secure-conf": ["[global]", "ms_client_mode = secure", "ms_service_mode = secure",
                         "ms_cluster_mode = secure", "ms_mon_client_mode = secure",
                         "ms_mon_service_mode = secure", "ms_mon_cluster_mode = secure"],
    "ceph-key": ["ceph fs authorize FILE_SYSTEM client.CLIENT_NAME / rw"],
    "ceph-mount": ["ceph-fuse --id CLIENT_NAME --client_fs FILE_SYSTEM MOUNT"],
    "ceph-fstab": ["none MOUNT fuse.ceph ceph.id=CLIENT_NAME,ceph.client_fs=FILE_SYSTEM,"
                   "_netdev,defaults 0 0"],
    "ceph-check": ["ceph tell 'mds.*' config get mds_tick_interval",
                   "ceph-conf --name client.CLIENT_NAME fuse_disable_pagecache",
                   "ceph-conf --name client.CLIENT_NAME ms_client_mode",
                   "mountpoint MOUNT"],
}

PLACEHOLDERS = ("SERVER", "BRICK", "VOLUME", "MOUNT", "CLIENTS", "NETWORK", "NAME", "NAMES",
                "CERTIFICATES", "USER", "USER_ID", "GROUP_ID", "FILE_SYSTEM", "CLIENT_NAME")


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
