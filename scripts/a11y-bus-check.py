#!/usr/bin/python3
# What a screen reader finds of the running program over the accessibility
# bus (AT-SPI), as a person checks it by hand: every control of the shown
# window with its role, name, labels and description, and the events heard
# while a mark comes and goes. Needs at-spi2-core and python3-pyatspi; run it
# with scripts/a11y-bus-check.sh, which starts a display, a session bus and
# the program with --demo.
import sys
import time

import pyatspi
from gi.repository import GLib

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PROGRESS_BAR,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST,
}


def run_for(seconds):
    # Events reach the listeners from the main loop only.
    loop = GLib.MainLoop()
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()


def find_app(name, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.5)
    names = [app.name for app in pyatspi.Registry.getDesktop(0) if app is not None]
    sys.exit(f"no application {name!r} on the bus, only {names}")


def walk(node, found):
    try:
        state = node.getState()
    except Exception:
        return
    if not state.contains(pyatspi.STATE_SHOWING):
        return
    if node.getRole() in INTERACTIVE:
        labels = [r.getTarget(0).name for r in node.getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY and r.getNTargets()]
        found.append(node)
        print(f"  {node.getRoleName():14} {node.name!r:60} labels={labels} desc={node.description!r}")
    for child in node:
        if child is not None:
            walk(child, found)


def by_name(nodes, name):
    return next((n for n in nodes if n.name == name), None)


def main():
    app = find_app(sys.argv[1] if len(sys.argv) > 1 else "Varnex")
    window = app[0]
    print(f"window {window.name!r}")
    found = []
    walk(window, found)
    unnamed = [n for n in found if not n.name]
    print(f"{len(found)} controls showing, {len(unnamed)} without a name")

    # The spin edit's value, range and steps.
    spin = next((n for n in found if n.getRole() == pyatspi.ROLE_SPIN_BUTTON), None)
    if spin:
        value = spin.queryValue()
        action = spin.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        print(f"spin {spin.name!r}: value {value.currentValue} in {value.minimumValue}..{value.maximumValue},"
              f" actions {names}")
        if "Increase" in names:
            before = value.currentValue
            action.doAction(names.index("Increase"))
            time.sleep(0.5)
            print(f"  Increase: {before} -> {spin.queryValue().currentValue}")
            action.doAction(names.index("Decrease"))

    # A mark told as a description, with its event: a value out of range.
    heard = []
    pyatspi.Registry.registerEventListener(lambda e: heard.append((e.type, e.source.name, e.any_data)),
                                           "object:property-change:accessible-description")
    if spin:
        spin.queryValue().currentValue = 99
        run_for(3)
        print(f"spin at 99 described as {spin.description!r}; heard {heard}")
        spin.queryValue().currentValue = 10

    # The status page's values are told as they change.
    names = []
    pyatspi.Registry.registerEventListener(lambda e: names.append((e.source.getRoleName(), e.source.name)),
                                           "object:property-change:accessible-name")
    status = next(n for n in pyatspi.findAllDescendants(window, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB)
                  if n.name == "Status")
    status.queryAction().doAction(0)
    run_for(12)
    print(f"names told on the status page in 12 s: {len(names)}, e.g. {names[:8]}")
    # The outcome line is told as the status bar shows it.
    names.clear()
    by_name(found, "Read").queryAction().doAction(0)
    run_for(8)
    print(f"the status bar told: {[n for r, n in names if r == 'status bar']}")

if __name__ == "__main__":
    main()
