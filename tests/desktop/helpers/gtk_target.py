#!/usr/bin/python3
# A GTK 3 text field that logs to stdout: "ready" once it has the keyboard focus, then
# "text <whole text>" after each change (line breaks as \n).
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

GLib.set_prgname("zelm-gtk-target")
window = Gtk.Window(title="Zelm GTK target")
window.set_default_size(400, 200)
view = Gtk.TextView()
window.add(view)
buffer = view.get_buffer()


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def changed(_buffer):
    start, end = buffer.get_bounds()
    say("text " + buffer.get_text(start, end, True).replace("\n", "\\n"))


buffer.connect("changed", changed)
window.connect("destroy", Gtk.main_quit)
window.show_all()
announced = False


def poll():
    global announced
    if window.is_active() and view.has_focus():
        if not announced:
            announced = True
            say("ready")
        return False
    window.present()
    view.grab_focus()
    return True


GLib.timeout_add(20, poll)
Gtk.main()
