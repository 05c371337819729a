#!/usr/bin/python3
# A GTK 3 text field that logs to stdout: "ready <pid>" once it has the keyboard focus, then
# "text <whole text>" after each change (line breaks as \n) and "key <x keycode>" for each key
# press it receives.
# Options: --select T (starts with T, selected: the field then owns PRIMARY, as after a user's
# selection); --reselect (selects the whole text again 0.3 s after each change, ready for the
# next translation).
import argparse
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--select")
parser.add_argument("--reselect", action="store_true")
options = parser.parse_args()

GLib.set_prgname("zelm-gtk-target")
window = Gtk.Window(title="Zelm GTK target")
window.set_default_size(400, 200)
view = Gtk.TextView()
window.add(view)
buffer = view.get_buffer()


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def select_all():
    buffer.select_range(buffer.get_start_iter(), buffer.get_end_iter())
    return False


pending_reselect = None


def changed(_buffer):
    global pending_reselect
    start, end = buffer.get_bounds()
    say("text " + buffer.get_text(start, end, True).replace("\n", "\\n"))
    if options.reselect:
        if pending_reselect is not None:
            GLib.source_remove(pending_reselect)

        def reselect():
            global pending_reselect
            pending_reselect = None
            return select_all()

        pending_reselect = GLib.timeout_add(300, reselect)


def key_pressed(_widget, event):
    say("key %d" % event.hardware_keycode)
    return False


if options.select is not None:
    buffer.set_text(options.select)
buffer.connect("changed", changed)
window.connect("key-press-event", key_pressed)
window.connect("destroy", Gtk.main_quit)
window.show_all()
announced = False


def poll():
    global announced
    if window.is_active() and view.has_focus():
        if not announced:
            announced = True
            if options.select is not None:
                select_all()
            say("ready %d" % os.getpid())
        return False
    window.present()
    view.grab_focus()
    return True


GLib.timeout_add(20, poll)
Gtk.main()
