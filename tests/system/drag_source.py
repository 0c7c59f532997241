"""A window that offers one thing to drag, as another program would: a link
(the targets a browser offers), files (a file manager's) or plain text. It
prints what happened to the drag, one line each, and ends when it is over."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402

KINDS = {
    "link": ["text/uri-list", "_NETSCAPE_URL", "text/x-moz-url", "UTF8_STRING", "text/plain"],
    "files": ["text/uri-list"],
    "text": ["UTF8_STRING", "text/plain"],
}


def say(*words):
    print(*words, flush=True)


def main():
    kind, items = sys.argv[1], sys.argv[2:]
    window = Gtk.Window(title="Drag Source")
    window.set_default_size(200, 200)
    window.move(0, 0)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label=kind))
    window.add(box)
    targets = [Gtk.TargetEntry.new(name, Gtk.TargetFlags.OTHER_APP, i) for i, name in enumerate(KINDS[kind])]
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY | Gdk.DragAction.LINK)
    dest = {}

    def on_get(_widget, _context, selection, info, _time):
        name = KINDS[kind][info]
        if name == "text/uri-list":
            selection.set_uris(items)
        elif name == "_NETSCAPE_URL":
            selection.set(selection.get_target(), 8, items[0].encode())
        elif name == "text/x-moz-url":
            selection.set(selection.get_target(), 16, (items[0] + "\n" + kind).encode("utf-16-le"))
        else:
            selection.set_text("\n".join(items), -1)
        say("sent", name)

    def on_begin(_widget, context):
        say("begin")
        context.connect("drop-performed", lambda *_: say("performed"))
        context.connect("cancel", lambda _c, reason: say("cancel", reason.value_nick))

    def on_end(_widget, _context):
        say("end", dest.get("xid", 0))
        GLib.timeout_add(200, Gtk.main_quit)

    def track(context):
        # The toolkit forgets the destination when the drag ends; keep the last one.
        w = context.get_dest_window()
        if w is not None:
            dest["xid"] = w.get_xid()
        return True

    box.connect("drag-data-get", on_get)
    box.connect("drag-begin", on_begin)
    box.connect("drag-end", on_end)
    box.connect("drag-failed", lambda _w, _c, result: say("failed", result.value_nick) or False)
    box.connect("drag-begin", lambda _w, context: GLib.timeout_add(20, track, context))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    say("ready", GdkX11.X11Window.get_xid(window.get_window()))
    Gtk.main()


if __name__ == "__main__":
    main()
