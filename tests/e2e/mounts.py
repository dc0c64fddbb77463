"""A folder that only the agent sees mounted otherwise: a small tmpfs or a
read-only bind mount, in a mount namespace of its own. A holder process
started by the test keeps the namespace (and a tmpfs's files) across agent
restarts; the test stops it by its PID."""
import os
import subprocess

import pytest


class PrivateMount:
    def __init__(self, folder, tmpfs_size=None, read_only=False):
        """tmpfs_size: mount a tmpfs of that size (e.g. "1m") on folder;
        read_only: bind folder onto itself, read-only."""
        self.folder = os.path.abspath(folder)
        os.makedirs(self.folder, exist_ok=True)
        # As root, a mount namespace of our own; otherwise a user namespace
        # too, in which we are root (as scripts/run-e2e does for the network).
        self.user_ns = os.geteuid() != 0
        command = ["unshare", "--mount", "--propagation", "private"]
        if self.user_ns:
            command[1:1] = ["--user", "--map-root-user"]
        if tmpfs_size:
            setup = 'mount -t tmpfs -o size=%s tmpfs "$0"' % tmpfs_size
        elif read_only:
            setup = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0"'
        else:
            raise ValueError("a tmpfs size or read_only")
        self.proc = subprocess.Popen(command + ["sh", "-c", setup + " && echo ready && exec sleep infinity",
                                                self.folder],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        if self.proc.stdout.readline().strip() != b"ready":
            self.proc.wait()
            error = self.proc.stderr.read().decode(errors="replace")
            if "Operation not permitted" in error and "unshare" in error:
                pytest.skip("the kernel allows no mount namespace here: %s" % error.strip())
            raise AssertionError("could not mount %s: %s" % (self.folder, error))

    def enter(self, command):
        """command run inside the namespace (nsenter forks only for a PID
        namespace, so the process started is the program itself)."""
        prefix = ["nsenter", "-t", str(self.proc.pid), "--mount"]
        if self.user_ns:
            prefix += ["--user", "--preserve-credentials"]
        return prefix + ["--"] + command

    def path(self, *parts):
        """A path below the folder as the namespace sees it."""
        return "/proc/%d/root%s" % (self.proc.pid, os.path.join(self.folder, *parts))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
