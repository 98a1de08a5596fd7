"""Drops files on the window under a screen point the way a file manager
does: an X drag-and-drop source (the XDND protocol) that offers the files
as text/uri-list."""

import select
import time
import urllib.parse

from Xlib import X, Xatom
from Xlib.protocol import event

_NAMES = ["XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave",
          "XdndDrop", "XdndFinished", "XdndActionCopy", "text/uri-list", "TARGETS"]


class Dropper:
    def __init__(self, display):
        self.d = display
        self.root = display.screen().root
        self.a = {n: display.intern_atom(n) for n in _NAMES}

    def _aware_under(self, x, y):
        w = self.root
        while True:
            child = w.translate_coords(self.root, x, y).child
            if not child:
                return None, 0
            prop = child.get_full_property(self.a["XdndAware"], X.AnyPropertyType)
            if prop and prop.value:
                return child, int(prop.value[0])
            w = child

    def _send(self, target, kind, data):
        ev = event.ClientMessage(window=target, client_type=self.a[kind], data=(32, data))
        target.send_event(ev, event_mask=0)
        self.d.flush()

    def _answer(self, e, uri):
        prop = e.property or e.target
        if e.target == self.a["text/uri-list"]:
            e.requestor.change_property(prop, self.a["text/uri-list"], 8, uri)
        elif e.target == self.a["TARGETS"]:
            e.requestor.change_property(prop, Xatom.ATOM, 32, [self.a["TARGETS"], self.a["text/uri-list"]])
        else:
            prop = X.NONE
        reply = event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                      target=e.target, property=prop)
        e.requestor.send_event(reply)
        self.d.flush()

    def _wait(self, kind, uri, seconds):
        """Serves selection requests until a client message `kind` comes."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type == X.SelectionRequest:
                    self._answer(e, uri)
                elif e.type == X.ClientMessage and e.client_type == self.a[kind]:
                    return e
            select.select([self.d], [], [], 0.05)
        return None

    def drop(self, paths, x, y):
        """True when the target took the drop and said it finished."""
        target, version = self._aware_under(x, y)
        if target is None:
            return False
        uri = "".join("file://" + urllib.parse.quote(p) + "\r\n" for p in paths).encode()
        source = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        try:
            source.set_selection_owner(self.a["XdndSelection"], X.CurrentTime)
            self._send(target, "XdndEnter",
                       [source.id, min(version, 5) << 24, self.a["text/uri-list"], 0, 0])
            self._send(target, "XdndPosition",
                       [source.id, 0, (x << 16) | y, X.CurrentTime, self.a["XdndActionCopy"]])
            status = self._wait("XdndStatus", uri, 5)
            if status is None or not (status.data[1][1] & 1):
                self._send(target, "XdndLeave", [source.id, 0, 0, 0, 0])
                return False
            self._send(target, "XdndDrop", [source.id, 0, X.CurrentTime, 0, 0])
            return self._wait("XdndFinished", uri, 5) is not None
        finally:
            source.destroy()
            self.d.flush()
