#!/usr/bin/env python3
"""The real front panel as a screen reader reads it, over AT-SPI.

Runs `veltrane` against `veltrane-sim` on a pty of its own, with an INI file of its own, under the
X server and D-Bus session the caller provides (xvfb-run, dbus-run-session), and reads the
panel's accessible tree with pyatspi: the LED buttons by name with their checked and enabled
states, the displays' texts with their units, the knobs as dials named after what they edit, the
arrow pads' four buttons. Then it works the panel through AT-SPI actions, as a screen reader's
user does, and judges by what the generator accepts (veltrane-sim's output) and what the panel
announces (AT-SPI events).
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = 20.0  # seconds for anything the panel or the generator is waited for


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def until(predicate, what, timeout=TIMEOUT):
    """Runs the main loop, where AT-SPI events arrive, until predicate() holds."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    # Wakes the loop every 50 ms at the latest, so the predicate is asked again.
    tick = GLib.timeout_add(50, lambda: True)
    try:
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for " + what)
            context.iteration(True)
    finally:
        GLib.source_remove(tick)


class Generator:
    """veltrane-sim on a pty, its accepted commands collected line by line."""

    def __init__(self, program, folder):
        self.link = os.path.join(folder, "generator")
        self.lines = []
        self.process = subprocess.Popen(
            [program, "--baud", "0", self.link], stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        until(lambda: os.path.exists(self.link), "the generator's pty")

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def accepted(self, command, value):
        """Whether a frame of command with value has been acknowledged."""
        pattern = re.compile(r"command %d = %d\b" % (command, value))
        return any(pattern.search(line) for line in list(self.lines))

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


def tree(node):
    """Every node below node, depth first."""
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from tree(child)


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def state(node, which):
    node.clearCache()
    return node.getState().contains(which)


def actions(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def do_action(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            check(action.doAction(i), "%s: %s refused" % (node.name, name))
            return
    raise Failure("%s has no action %s (only %s)" % (node.name, name, actions(node)))


BUTTONS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON}

# The LED buttons at a first start, by name: (how many, lit, enabled) - the design state with the
# link up.
LED_BUTTONS = {
    "Connected": (1, True, True),
    "Single frequency": (1, True, True),
    "Phase modulation": (1, False, True),
    "Frequency modulation": (1, False, True),
    "Frequency modulation with sweep": (1, False, True),
    "Automatic frequency sweep": (1, False, True),
    "Sleep mode": (1, False, True),
    "Frequency 1": (1, True, True),
    "Frequency 2": (1, False, False),
    "Phase 1": (1, False, False),
    "Phase 2": (1, False, False),
    "Sweep res.": (1, False, False),
    "Sweep step": (1, False, False),
    "Level I": (1, False, False),
    "Level Q": (1, False, False),
    "Cosine": (1, False, True),
    "Sine": (1, False, True),
    "Output on": (1, False, True),
    "Inverse sin(x)/x filter": (1, False, True),
    "LCD backlight": (1, False, True),
}


def run(panel_program, sim_program):
    with tempfile.TemporaryDirectory(prefix="veltrane-a11y-") as folder:
        return run_in(folder, panel_program, sim_program)


def run_in(folder, panel_program, sim_program):
    ini = os.path.join(folder, "veltrane.ini")
    with open(ini, "w") as f:
        f.write("[Connection]\nPort=0\nAutoConnect=1\n")
    generator = Generator(sim_program, folder)
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                       LC_ALL="C.UTF-8", XDG_RUNTIME_DIR=runtime)
    # The accessibility bus and its registry are up before the panel asks to join them, so the
    # panel's announcement of itself is not lost to a registry still starting.
    until(lambda: pyatspi.Registry.getDesktop(0) is not None and
          pyatspi.Registry.getDesktop(0).childCount >= 0, "the accessibility registry")
    panel = subprocess.Popen([panel_program, "--ini", ini, "--port", generator.link],
                             env=environment)
    events = []

    def heard(event):
        events.append((event.type, event.source.name, event.detail1))

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:checked",
                                           "object:property-change:accessible-name",
                                           "object:text-changed")
    try:
        app = until(lambda: find_application(panel.pid), "the panel on the accessibility bus")
        # The panel has shown its state once the link is up and the first tick sent it.
        until(lambda: generator.accepted(18, 0), "the panel's settings at the generator")

        def named(role_set, name=None):
            return [n for n in tree(app) if n.getRole() in role_set and
                    (name is None or n.name == name)]

        until(lambda: named(BUTTONS, "Connected") and state(named(BUTTONS, "Connected")[0],
                                                             pyatspi.STATE_CHECKED),
              "the Connected LED")

        # The LED buttons: by name, checked while lit, enabled as the panel has them. (Qt's
        # bridge of this version carries no "checkable" state; the checked one it does.)
        for name, (count, lit, enabled) in LED_BUTTONS.items():
            found = named(BUTTONS, name)
            check(len(found) == count, "%d buttons named %r, not %d" % (len(found), name, count))
            button = found[0]
            check(state(button, pyatspi.STATE_CHECKED) == lit,
                  "%s is %s" % (name, "not checked" if lit else "checked"))
            check(state(button, pyatspi.STATE_ENABLED) == enabled,
                  "%s is %s" % (name, "disabled" if enabled else "enabled"))
            check("Press" in actions(button), name + " has no press action")
        offs = named(BUTTONS, "Output off")
        check(len(offs) == 3, "%d buttons 'Output off', not 3" % len(offs))
        check(all(state(b, pyatspi.STATE_CHECKED) for b in offs), "an 'Output off' is not lit")
        dc = named(BUTTONS, "DC value")
        check(len(dc) == 2, "%d buttons 'DC value', not 2" % len(dc))

        # The displays: their texts with point and unit.
        texts = {n.name: n for n in tree(app) if n.getRole() in
                 (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL)}
        for shown in ("1000000 Hz", "-60.0 dBm"):
            check(shown in texts, "no display says %r (%s)" % (shown, sorted(texts)))
            text = texts[shown].queryText()
            check(text.getText(0, -1) == shown,
                  "the display's text is %r, not %r" % (text.getText(0, -1), shown))

        # The knobs are dials named after the parameter their display shows.
        dials = {n.name: n for n in tree(app) if n.getRole() == pyatspi.ROLE_DIAL}
        check(sorted(dials) == ["Frequency 1", "Level I"], "the dials are %s" % sorted(dials))
        for dial in dials.values():
            check({"Increase", "Decrease"} <= set(actions(dial)),
                  "%s: actions %s" % (dial.name, actions(dial)))

        # The arrow pads: four buttons each.
        pads = {}
        for node in tree(app):
            names = [node.getChildAtIndex(i).name for i in range(node.childCount)]
            if names == ["Left", "Up", "Right", "Down"]:
                pads[node.name] = node
        check(sorted(pads) == ["Left arrow pad", "Right arrow pad"],
              "the arrow pads with Left, Up, Right, Down are %s" % sorted(pads))
        for pad in pads.values():
            for i in range(4):
                arrow = pad.getChildAtIndex(i)
                check(arrow.getRole() in BUTTONS, arrow.name + " is no button")
                check(actions(arrow) == ["Press"], "%s: actions %s" % (arrow.name,
                                                                       actions(arrow)))

        # The keypad and the menus are Qt's own widgets: every key named in words, the symbols
        # too, disabled but for "NUM" until a number is typed; the menu bar's three menus.
        keys = {n.name: n for n in tree(app) if n.getRole() in BUTTONS}
        for key in [str(d) for d in range(10)] + ["NUM", "DEL", "ESC", "Change sign", "Enter",
                                                   "kHz", "MHz", "dBm", "V"]:
            check(key in keys, "no keypad key named %r" % key)
            check(state(keys[key], pyatspi.STATE_ENABLED) == (key == "NUM"),
                  "keypad key %r is %s" % (key, "enabled" if key != "NUM" else "disabled"))
        menus = [n.name for n in tree(app) if n.getRole() == pyatspi.ROLE_MENU_BAR]
        check(len(menus) == 1, "%d menu bars" % len(menus))
        bar = [n for n in tree(app) if n.getRole() == pyatspi.ROLE_MENU_BAR][0]
        titles = [bar.getChildAtIndex(i).name for i in range(bar.childCount)]
        check(titles == ["File", "Parameters", "Help"], "the menus are %s" % titles)

        # "Phase modulation" pressed through AT-SPI: the function goes to the generator, the
        # LEDs follow and say so, and "Phase 1" can be chosen now.
        events.clear()
        do_action(named(BUTTONS, "Phase modulation")[0], "Press")
        until(lambda: generator.accepted(15, 1), "the function at the generator")
        until(lambda: state(named(BUTTONS, "Phase modulation")[0], pyatspi.STATE_CHECKED),
              "Phase modulation checked")
        check(not state(named(BUTTONS, "Single frequency")[0], pyatspi.STATE_CHECKED),
              "Single frequency still checked")
        until(lambda: ("object:state-changed:checked", "Phase modulation", 1) in events,
              "the announcement that Phase modulation is lit")
        check(("object:state-changed:checked", "Single frequency", 0) in events,
              "no announcement that Single frequency went dark")
        check(state(named(BUTTONS, "Phase 1")[0], pyatspi.STATE_ENABLED), "Phase 1 disabled")

        # The left knob's increase action is a step of the digit under the cursor; the display
        # tells its new text and the generator gets the value.
        events.clear()
        do_action(dials["Frequency 1"], "Increase")
        until(lambda: generator.accepted(1, 1001000), "Frequency 1 at the generator")
        until(lambda: any(n.name == "1001000 Hz" for n in tree(app)
                          if n.getRole() in (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL)),
              "the display showing 1001000 Hz")
        until(lambda: any(e[0].startswith("object:text-changed") or
                          (e[0] == "object:property-change:accessible-name" and
                           e[1] == "1001000 Hz") for e in events),
              "the display's announcement")

        # An arrow's press action moves the cursor; "Phase 1" chosen renames the left knob.
        do_action(pads["Left arrow pad"].getChildAtIndex(1), "Press")  # Up: another step
        until(lambda: generator.accepted(1, 1002000), "the up arrow's step at the generator")
        do_action(named(BUTTONS, "Phase 1")[0], "Press")
        until(lambda: [n for n in tree(app) if n.getRole() == pyatspi.ROLE_DIAL and
                       n.name == "Phase 1"], "the left knob renamed Phase 1")
        print("accessible tree and actions: all as expected")
        return 0
    finally:
        pyatspi.Registry.deregisterEventListener(heard, "object:state-changed:checked",
                                                 "object:property-change:accessible-name",
                                                 "object:text-changed")
        panel.send_signal(signal.SIGTERM)
        try:
            panel.wait(10)
        except subprocess.TimeoutExpired:
            panel.kill()
        generator.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--panel", required=True, help="the veltrane program")
    parser.add_argument("--sim", required=True, help="the veltrane-sim program")
    arguments = parser.parse_args()
    try:
        return run(arguments.panel, arguments.sim)
    except Failure as failure:
        print("FAIL: " + str(failure), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
