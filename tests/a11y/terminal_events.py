#!/usr/bin/python3
# What a screen reader is told while the program runs in a real VTE terminal
# (xfce4-terminal): the terminal's accessibility events, text inserted and
# deleted and the caret moved, read over AT-SPI. A plain shell runs in the
# terminal; the keys are typed with xdotool as a user would type them, and
# every step waits for the events it expects, never for a fixed time.
#
# Checked: the first screen of a run is reported as new text, for the first
# run and for a second run in the same terminal (whose first screen has the
# same text as the screen the first run left); the shell's prompt is
# reported at the end of a run, and at the end of a run that scrolled the
# terminal (a "Redo from start" brings the dialogue to the bottom row).
#
# Usage: terminal_events.py PROGRAM (DISPLAY and a session bus set up by
# tests/a11y/run). Exit status 0: passed; 1: failed.
import os
import subprocess
import sys
import threading
import time

import pyatspi

PROMPT = "PROMPT> "
TITLE = "CONVERSIONE LONGITUDINE DA ORE A GRADI"
RESULT = "Secondi(a)"
STEP_SECONDS = 20  # the longest wait for one step, on a loaded machine

events = []  # (kind, text) of the terminal's events, in order
changed = threading.Condition()


def on_event(event):
    try:
        if event.source.getRole() != pyatspi.ROLE_TERMINAL:
            return
    except Exception:  # the terminal went away meanwhile
        return
    text = str(event.any_data) if "text-changed" in event.type else ""
    with changed:
        events.append((event.type, text))
        changed.notify_all()


def mark():
    with changed:
        return len(events)


def inserted_since(start, needle):
    """Waits for an insertion after event number start whose text holds needle."""
    deadline = time.monotonic() + STEP_SECONDS
    with changed:
        while True:
            for kind, text in events[start:]:
                if kind.startswith("object:text-changed:insert") and needle in text:
                    return True
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            changed.wait(left)


def type_line(window, line):
    subprocess.run(["xdotool", "type", "--delay", "15", line], check=True)
    subprocess.run(["xdotool", "key", "Return"], check=True)


def run_once(window, program, entries, label):
    """One run from the shell: True for each of its first screen and its end heard."""
    start = mark()
    type_line(window, program)
    first_heard = inserted_since(start, TITLE)
    for entry in entries:
        type_line(window, entry)
    results = inserted_since(start, RESULT)
    end = mark()
    subprocess.run(["xdotool", "key", "Return"], check=True)
    end_heard = inserted_since(end, PROMPT.strip())
    print(f"{label}: first screen {'reported' if first_heard else 'NOT reported'}, "
          f"results {'reported' if results else 'NOT reported'}, "
          f"shell prompt at the end {'reported' if end_heard else 'NOT reported'}")
    return first_heard, results, end_heard


def drive(program, terminal, outcome):
    try:
        if not inserted_since(0, PROMPT.strip()):
            print("the terminal's shell prompt was never reported", file=sys.stderr)
            return
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                str(terminal.pid)], capture_output=True, text=True, timeout=30)
        window = found.stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)
        values = ["1", "2", "3"]
        first = run_once(window, program, values, "first run")
        second = run_once(window, program, values, "second run")
        scrolled = run_once(window, program, ["x"] + values, "run with a redo (scrolls)")
        outcome["ok"] = all(first) and all(second) and all(scrolled)
    except Exception as error:  # a failed step fails the test
        print(f"failed: {error}", file=sys.stderr)
    finally:
        terminal.kill()
        pyatspi.Registry.stop()


def main():
    program = sys.argv[1]
    pyatspi.Registry.registerEventListener(on_event, "object:text-changed",
                                           "object:text-caret-moved")
    env = dict(os.environ, PS1=PROMPT, TERM="xterm-256color", LANG="C.UTF-8")
    terminal = subprocess.Popen(
        ["xfce4-terminal", "--disable-server", "--geometry=80x25", "--hide-menubar",
         "--hide-toolbar", "--hide-scrollbar", "-x", "bash", "--norc", "--noprofile"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    outcome = {"ok": False}
    threading.Thread(target=drive, args=(program, terminal, outcome), daemon=True).start()
    pyatspi.Registry.start()
    terminal.wait()
    print("passed" if outcome["ok"] else "FAILED")
    return 0 if outcome["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
