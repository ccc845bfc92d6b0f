"""The setup check's units see what the launcher's units see, and the comparison that says so
fails on any one line changed, removed, added or moved."""

import contextlib
import io
import pathlib
import tempfile
import unittest

import unit_view

HERE = pathlib.Path(__file__).parent
# Each launcher unit and the check's unit that must share its view.
PAIRS = [
    ("oci-launcher.service", "oci-launcher-check.service"),
    ("oci-launcher@.service", "oci-launcher-check@.service"),
]


def read(name):
    return (HERE / name).read_text(encoding="utf-8")


class ShippedUnits(unittest.TestCase):
    def test_each_check_unit_sees_what_its_launcher_unit_sees(self):
        for launcher, check in PAIRS:
            with self.subTest(check=check):
                self.assertEqual(unit_view.view_differences(read(launcher), read(check)), [])

    def test_the_view_holds_the_user_the_folder_and_the_sandbox(self):
        # Guards the comparison itself: two empty views would also be "the same".
        for _, check in PAIRS:
            lines = unit_view.view_lines(read(check))
            for expected in ["User=oci-launcher", "UMask=0077", "ProtectSystem=strict",
                             "ProtectHome=yes", "SystemCallFilter=~@privileged @resources"]:
                with self.subTest(check=check, line=expected):
                    self.assertIn(expected, lines)
            self.assertEqual(unit_view.assignments(read(check), "Service")[:2],
                             [("Type", "oneshot"), ("ExecStart", "/usr/bin/oci-launcher-check")])

    def test_any_one_view_line_changed_or_removed_in_a_copy_is_named(self):
        # Every line of the shipped check unit's view, one at a time, in a copy of the unit.
        for launcher, check in PAIRS:
            launcher_text, check_text = read(launcher), read(check)
            for line in unit_view.view_lines(check_text):
                self.assertEqual(check_text.count("\n" + line + "\n"), 1, line)
                changed = check_text.replace("\n" + line + "\n", "\n" + line + "x\n")
                removed = check_text.replace("\n" + line + "\n", "\n")
                for kind, copy, shown in [("changed", changed, "+" + line + "x"),
                                          ("removed", removed, "-" + line)]:
                    with self.subTest(check=check, line=line, kind=kind):
                        differences = unit_view.view_differences(launcher_text, copy)
                        self.assertIn(shown, differences)


# (what, launcher unit, check unit, the diff's changed lines or [] when the views are the same)
LAUNCHER = """[Unit]
Description=launcher
[Service]
Type=exec
ExecStart=/usr/bin/oci-launcher -t 5
User=oci-launcher
Restart=on-failure
RestartSec=30s
RestartPreventExitStatus=2
ProtectHome=yes
SystemCallFilter=@system-service
SystemCallFilter=~@privileged @resources
[Install]
WantedBy=multi-user.target
"""
CHECK = """[Unit]
Description=check
[Service]
Type=oneshot
ExecStart=/usr/bin/oci-launcher-check
User=oci-launcher
ProtectHome=yes
SystemCallFilter=@system-service
SystemCallFilter=~@privileged @resources
"""
CASES = [
    ("other commands, restart rules, [Unit] and [Install] lines", LAUNCHER, CHECK, []),
    ("comments, blank lines and blanks around '='", LAUNCHER,
     CHECK.replace("User=oci-launcher", "# the user\n\nUser = oci-launcher  \n; end"), []),
    ("a value continued on the next line, a comment in between", LAUNCHER,
     CHECK.replace("~@privileged @resources", "~@privileged \\\n# why\n  @resources"), []),
    ("a sandbox line changed in the check", LAUNCHER,
     CHECK.replace("ProtectHome=yes", "ProtectHome=read-only"),
     ["-ProtectHome=yes", "+ProtectHome=read-only"]),
    ("a sandbox line added to the launcher alone",
     LAUNCHER.replace("ProtectHome=yes", "ProtectHome=yes\nPrivateNetwork=no"), CHECK,
     ["-PrivateNetwork=no"]),
    ("a folder opened to the check alone", LAUNCHER,
     CHECK.replace("ProtectHome=yes", "ProtectHome=yes\nReadWritePaths=/home"),
     ["+ReadWritePaths=/home"]),
    ("a variable given to the check alone", LAUNCHER,
     CHECK.replace("User=oci-launcher", "User=oci-launcher\nEnvironment=https_proxy=http://p:3128"),
     ["+Environment=https_proxy=http://p:3128"]),
    ("the system-call filters in the other order", LAUNCHER,
     CHECK.replace("SystemCallFilter=@system-service\n", "") + "SystemCallFilter=@system-service\n",
     ["+SystemCallFilter=~@privileged @resources", "-SystemCallFilter=~@privileged @resources"]),
    ("a sandbox line moved out of [Service]", LAUNCHER,
     CHECK.replace("ProtectHome=yes\n", "") + "[Install]\nProtectHome=yes\n",
     ["-ProtectHome=yes"]),
    ("a sandbox line hidden in a comment", LAUNCHER,
     CHECK.replace("ProtectHome=yes", "#ProtectHome=yes"), ["-ProtectHome=yes"]),
]


class Comparison(unittest.TestCase):
    def test_cases(self):
        for what, launcher, check, expected in CASES:
            with self.subTest(what):
                changed = [line for line in unit_view.view_differences(launcher, check)
                           if line[:1] in "+-" and line[:3] not in ("---", "+++")]
                self.assertEqual(changed, expected)

    def test_main_exit_statuses(self):
        with tempfile.TemporaryDirectory() as folder:
            launcher = pathlib.Path(folder, "launcher.service")
            same = pathlib.Path(folder, "same.service")
            other = pathlib.Path(folder, "other.service")
            launcher.write_text(LAUNCHER)
            same.write_text(CHECK)
            other.write_text(CHECK.replace("ProtectHome=yes", "ProtectHome=no"))
            for argv, status, shown in [
                ([launcher, same], 0, None),
                ([launcher, other], 1, "  -ProtectHome=yes\n  +ProtectHome=no\n"),
                ([launcher, pathlib.Path(folder, "missing.service")], 2, "missing.service"),
                ([launcher], 2, "usage: unit_view.py LAUNCHER_UNIT CHECK_UNIT"),
            ]:
                with self.subTest(argv=argv):
                    stderr = io.StringIO()
                    with contextlib.redirect_stderr(stderr):
                        got = unit_view.main(["unit_view.py", *map(str, argv)])
                    self.assertEqual(got, status)
                    if shown is None:
                        self.assertEqual(stderr.getvalue(), "")
                    else:
                        self.assertIn(shown, stderr.getvalue())


if __name__ == "__main__":
    unittest.main()
