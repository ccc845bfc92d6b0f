"""The lines of a systemd unit that decide what its program sees: every assignment of its
[Service] section (user, folders, environment, umask, sandbox) except the few keys that say which
program runs and how it ends (RUN_KEYS).

The setup check's units must see exactly what the launcher's units see, so that a check that
passes there means an attempt will find the same files, variables and network. Listing the keys
that may differ, rather than those that must match, keeps a sandbox line added to one unit alone
from going unnoticed.

    unit_view.py LAUNCHER_UNIT CHECK_UNIT

Exit status 0 when both units have the same view lines in the same order (the order matters:
a later SystemCallFilter= or an empty assignment changes what came before); 1 with a diff of the
view lines on standard error when they differ; 2 when a file cannot be read.
"""

import difflib
import sys

# What the launcher and the check run, and how each ends: the launcher runs until it creates an
# instance and is restarted after a crash; the check runs once.
RUN_KEYS = frozenset({"Type", "ExecStart", "Restart", "RestartSec", "RestartPreventExitStatus"})


def assignments(text, section):
    """The assignments of SECTION as (key, value) pairs in file order, read as systemd reads a
    unit: comment lines (# or ;) and blank lines skipped, a line ending in a backslash continued
    on the next (a comment line in between is skipped), blanks around the '=' dropped."""
    pairs = []
    current = None
    pending = None
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line[0] in "#;":
            continue
        if pending is not None:
            line = pending + " " + line
            pending = None
        if line.endswith("\\"):
            pending = line[:-1].rstrip()
            continue
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            continue
        if current == section and "=" in line:
            key, value = line.split("=", 1)
            pairs.append((key.strip(), value.strip()))
    if pending is not None and current == section and "=" in pending:
        key, value = pending.split("=", 1)
        pairs.append((key.strip(), value.strip()))
    return pairs


def view_lines(text):
    """The [Service] assignments that shape what the program sees, as "Key=value" lines."""
    return [f"{key}={value}" for key, value in assignments(text, "Service") if key not in RUN_KEYS]


def view_differences(launcher_text, check_text, launcher_name="launcher", check_name="check"):
    """A unified diff of the two units' view lines; empty when they are the same."""
    return list(
        difflib.unified_diff(
            view_lines(launcher_text),
            view_lines(check_text),
            fromfile=launcher_name,
            tofile=check_name,
            lineterm="",
            n=1,
        )
    )


def main(argv):
    if len(argv) != 3:
        print("usage: unit_view.py LAUNCHER_UNIT CHECK_UNIT", file=sys.stderr)
        return 2
    texts = []
    for path in argv[1:]:
        try:
            with open(path, encoding="utf-8") as unit:
                texts.append(unit.read())
        except OSError as error:
            print(f"unit_view: {error}", file=sys.stderr)
            return 2
    differences = view_differences(texts[0], texts[1], argv[1], argv[2])
    if not differences:
        return 0
    print(f"unit_view: {argv[2]} does not see what {argv[1]} sees:", file=sys.stderr)
    for line in differences:
        print(f"  {line}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
