"""Runs a command and writes the most resident memory it held (KiB) to a file.

    python3 -B peak_memory.py OUT_FILE COMMAND [ARGUMENT...]

A test cannot read this from its own wait4: a forked child inherits the parent's high-water
mark, and the test process is far larger than the program it measures. This small process's
child starts from its few MiB instead. The command dies with this process (a test that kills
it at its limit takes the command along), and its exit status is passed on.
"""

import ctypes
import resource
import signal
import subprocess
import sys

PR_SET_PDEATHSIG = 1


def die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def main():
    out_file, command = sys.argv[1], sys.argv[2:]
    status = subprocess.call(command, preexec_fn=die_with_parent)
    with open(out_file, "w") as out:
        out.write("%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
