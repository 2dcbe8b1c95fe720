#!/usr/bin/python3
"""The real window read as a screen reader reads it: through AT-SPI, under a virtual
X display and a D-Bus session of its own, with Qt's bridge on as Orca turns it on.

Every control that takes the focus must have a name, and no two may be heard alike
(role, name and description; cells and items also by their row); the names a listener relies on must be there. The
windows are a table: each row says how to open it and what must be heard in it,
and is read under a D-Bus session and display of its own.
Prints what a listener hears. Exits 77 (skipped) where the tools are missing.

    accessible-tree.py KORVEL [FIXTURE_FOLDER]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77

# Each window: how korvel is started for it, its caption, and what a listener must
# hear in it as (role, name, description).
WINDOWS = [
    {
        "window": "main window",
        "arguments": [],
        "caption": "コルヴェル変換",
        "heard": [
            ("text", "入力ファイル（SHP）", ""),
            ("text", "出力ファイル（SHP)", ""),
            ("push button", "参\u3000照", "入力ファイルを選ぶ"),
            ("push button", "参\u3000照", "出力ファイルを選ぶ"),
            ("push button", "閉じる", "コルヴェル変換を閉じる"),
            ("push button", "変換実行", "変換を実行する"),
            ("text", "実行ログ", ""),
            ("combo box", "入力のタイプ", ""),
            ("combo box", "変換後のタイプ", ""),
        ],
    },
    {
        "window": "batch box",
        "arguments": ["{fixtures}"],
        "caption": "一括変換",
        "heard": [
            ("combo box", "変換後のタイプ（すべての行）", ""),
            ("table", "変換するファイルの一覧", ""),
            ("text", "出力フォルダ", ""),
            ("push button", "変換実行", ""),
        ],
    },
    {
        "window": "preview",
        "arguments": ["--preview", "{fixtures}/lakes.shp"],
        "caption": "プレビュー",
        "heard": [
            ("push button", "閉じる", ""),
        ],
    },
]


def inner(korvel, fixtures, row):
    try:
        import pyatspi
    except ImportError:
        print("accessible-tree: python3-pyatspi is not installed; skipped")
        return SKIP

    def application_of(pid):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that went away meanwhile
                continue
        return None

    def top_level(app, caption):
        for i in range(app.childCount if app else 0):
            window = app.getChildAtIndex(i)
            if window is not None and window.name == caption:
                return window
        return None

    # A window is announced as one when it gets the focus.
    window_roles = ("frame", "dialog", "window")

    def heard(node, path_showing=True, depth=0, lines=None, controls=None):
        """What a listener hears, and the focusable controls on show."""
        state = node.getState()
        showing = path_showing and state.contains(pyatspi.STATE_SHOWING)
        said = (node.getRoleName(), node.name or "", node.description or "")
        lines.append("  " * depth + " / ".join(repr(s) for s in said) + ("" if showing else " (not shown)"))
        if showing and state.contains(pyatspi.STATE_FOCUSABLE):
            controls.append(said)
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                heard(child, showing, depth + 1, lines, controls)

    # The AT-SPI bus and registry up before the program starts, so that Qt's bridge
    # finds them when it registers the program.
    pyatspi.Registry.getDesktop(0).childCount

    failures = []
    home = tempfile.mkdtemp(prefix="korvel-a11y-")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    # Under AddressSanitizer (the asan preset's strict_string_checks): Debian 12's
    # libxkbcommon-x11 copies the X server's keymap names with strndup and a length
    # that goes past the end of the reply, though each name ends within it, which is
    # allowed C but what the strict check reports; not this program's fault.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "strict_string_checks=0"]))
    arguments = [a.replace("{fixtures}", fixtures) for a in row["arguments"]]
    program = subprocess.Popen([korvel] + arguments, env=env, cwd=home)
    try:
        window = None
        deadline = time.monotonic() + 30
        while window is None and time.monotonic() < deadline:
            time.sleep(0.2)
            window = top_level(application_of(program.pid), row["caption"])
        if window is None:
            print(f"FAIL: {row['window']}: no window captioned {row['caption']} in the AT-SPI tree")
            return 1
        time.sleep(0.5)  # the window's first layout
        if window.getRoleName() not in window_roles:
            failures.append(f"{row['window']}: heard as a {window.getRoleName()}, not as a window")
        lines, controls = [], []
        heard(window, lines=lines, controls=controls)
        print(f"== {row['window']}: what a listener hears (role / name / description)")
        print("\n".join(lines))
        for said in controls:
            if not said[1].strip():
                failures.append(f"{row['window']}: a {said[0]} without a name")
            # Cells and items are told apart by their row as well (a reader says it).
            if said[0] not in ("table cell", "list item") and controls.count(said) > 1:
                failures.append(f"{row['window']}: heard alike: {said}")
        for said in row["heard"]:
            if said not in controls:
                failures.append(f"{row['window']}: not heard: {said}")
    finally:
        program.terminate()
        try:
            program.wait(timeout=30)
        except subprocess.TimeoutExpired:  # a program that does not end on SIGTERM
            program.kill()
            program.wait()
        shutil.rmtree(home, ignore_errors=True)
    for failure in sorted(set(failures)):
        print("FAIL:", failure)
    return 1 if failures else 0


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    korvel = os.path.abspath(sys.argv[1])
    fixtures = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""
    if os.environ.get("KORVEL_A11Y_ROW"):
        return inner(korvel, fixtures, WINDOWS[int(os.environ["KORVEL_A11Y_ROW"])])
    missing = [tool for tool in ("dbus-run-session", "xvfb-run", "Xvfb") if not shutil.which(tool)]
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing.append("at-spi2-core")
    if missing:
        print("accessible-tree: not installed:", ", ".join(missing), "; skipped")
        return SKIP
    # Each window under a session bus of its own (the AT-SPI bus is started on it)
    # and a display of its own.
    failed = 0
    for index in range(len(WINDOWS)):
        env = dict(os.environ, KORVEL_A11Y_ROW=str(index))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        command = ["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                   sys.executable, os.path.abspath(__file__), korvel] + ([fixtures] if fixtures else [])
        if subprocess.run(command, env=env).returncode != 0:
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
