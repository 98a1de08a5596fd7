#!/usr/bin/env python3
"""The monkey test: the built program under Wine gets a seeded stream of
random keys, clicks, wheel turns, selections, pastes (through the X
clipboard) and drops (X drag and drop) for a bounded time. Every box that
opens is answered or cancelled at random. After each event the window is
read through a probe and checked against a model; at the end the three
files are saved and compared with what the batch command writes for the
same list and the same NG texts, and TOTAL and DELETED with its counts.

The model knows only what the driver did and what it saw: which file each
load or drop brought in, the NG WORD text at each deletion pass that ran
(read from the box), which passes were refused (their message box), and
where each save went. What a pass deletes it leaves to the batch command.
"""

import argparse
import os
import random
import subprocess
import sys
import time

from Xlib import display

import xdnd

CAPTION = "voridNGwordGUI (2022/01/29)"
IDC = dict(load=1000, path=1001, pw=1002, scroll=1003, ng=1004, current=1005, total=1006, add=1007,
           delete=1008, newpw=1009, deleted=1011, hazure=1012, nglog=1013)
SAVES = {IDC["newpw"]: "new-pw", IDC["hazure"]: "hazure", IDC["nglog"]: "nglog"}
MASK = "*" * 14
# Controls in dialog units (x, y, w, h) of the template, to aim clicks.
CONTROLS = {
    IDC["load"]: (5, 5, 36, 12), IDC["path"]: (41, 5, 129, 12), IDC["pw"]: (5, 38, 65, 85),
    IDC["scroll"]: (70, 38, 10, 85), IDC["ng"]: (110, 31, 60, 93), IDC["current"]: (42, 125, 39, 12),
    IDC["total"]: (42, 139, 39, 12), IDC["add"]: (84, 71, 21, 20), IDC["delete"]: (110, 124, 55, 15),
    IDC["newpw"]: (110, 141, 55, 14), IDC["deleted"]: (42, 153, 39, 12), IDC["hazure"]: (110, 156, 27, 22),
    IDC["nglog"]: (140, 156, 25, 22),
}
WORD_BYTES = "ABCEGHKLMNOPSVXYZ0123456789?acghnrsv,_|-"
KANA = "ｺﾅﾑｱ"


class Failure(Exception):
    pass


def unhex(text):
    return "" if text == "-" else bytes.fromhex(text).decode("utf-8")


def winpath(path):
    return "Z:" + path.replace("/", "\\")


class Probe:
    def __init__(self, exe):
        self.p = subprocess.Popen(["wine", exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, encoding="utf-8", bufsize=1)

    def _lines(self, request, until_end):
        self.p.stdin.write(request + "\n")
        self.p.stdin.flush()
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise Failure("the probe ended")
            line = line.rstrip("\n")
            if not until_end:
                return line
            if line == "end":
                return lines
            lines.append(line)

    def state(self):
        st = {"boxes": []}
        for line in self._lines("state", True):
            key, _, rest = line.partition(" ")
            if key == "box":
                kind, caption, text = rest.split(" ")
                st["boxes"].append((kind, unhex(caption), unhex(text)))
            elif key in ("thumb", "client"):
                st[key] = tuple(int(v) for v in rest.split())
            elif key in ("main", "focus", "active"):
                st[key] = int(rest)
            else:
                st[key] = unhex(rest)
        return st

    def at(self, x, y):
        return int(self._lines("at %d %d" % (x, y), False).split()[1])

    def sync(self):
        return self._lines("sync", False) == "sync ok"

    def close(self):
        try:
            self.p.stdin.write("quit\n")
            self.p.stdin.flush()
            self.p.wait(10)
        except Exception:
            self.p.kill()


def run(*args, **kw):
    return subprocess.run(list(args), check=False, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


class Monkey:
    def __init__(self, opts):
        self.o = opts
        self.rng = random.Random(opts.seed)
        self.work = opts.work
        self.probe = Probe(opts.probe)
        self.dropper = xdnd.Dropper(display.Display())
        self.counts = dict(events=0, passes=0, refused=0, loads=0, drops=0, saves=0, cancelled=0, boxes=0,
                           restarts=0, checks=0)
        self.kinds = {}
        self.saves = []      # (kind, path, file, passes of the segment, passes of the process log)
        self.app = None
        self.files = self._make_files()
        self.serial = 0
        self.open_caption = None  # learnt from the first load

    # ---- files -------------------------------------------------------------
    def _make_files(self):
        files = []
        for n, count in enumerate((23, 60, 200)):
            rows = set()
            while len(rows) < count:
                rows.add("".join(self.rng.choice("ABCEGHKLMNOPSVXYZ0123456789_|") for _ in range(14)))
            path = os.path.join(self.work, "list%d_pw.txt" % n)
            with open(path, "w", newline="") as f:
                f.write("".join(r + "\r\n" for r in sorted(rows)))
            files.append((path, sorted(rows)))
        return files

    def rows_of(self, path):
        for p, rows in self.files:
            if p == path:
                return rows
        raise Failure("unknown file " + path)

    # ---- the program ---------------------------------------------------------
    def start(self):
        if self.probe.state()["main"]:
            raise Failure("a window of the program is already open")
        # One desktop: the window manager's wheel on the desktop then cannot
        # take the window out of sight.
        run("xdotool", "set_num_desktops", "1")
        run("xdotool", "set_desktop", "0")
        self.app = subprocess.Popen(["wine", self.o.exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^voridNGwordGUI \\(2022/01/29\\)$",
                  timeout=90).stdout.decode().split()
        if not out:
            raise Failure("the window did not appear")
        self.win = out[0]
        run("xdotool", "windowactivate", "--sync", self.win)
        # The process's own state: the NG log and DELETED start afresh.
        self.log_passes = []
        self.segment = None     # the file of the list loaded, None without one
        self.seg_passes = []
        self.segments_done = []  # (file, passes) of earlier loads of this process
        self.masked = set()
        for _ in range(100):
            st = self.probe.state()
            if st["main"] and st["active"]:
                # The client area as the program sees it, in screen pixels.
                self.ox, self.oy, self.w, self.h = st["client"]
                return
            time.sleep(0.1)
        raise Failure("the window never became active")

    def dlu(self, x, y):
        return self.ox + x * self.w // 176, self.oy + y * self.h // 183

    def point_in(self, cid, rng=None):
        rng = rng or self.rng
        x, y, w, h = CONTROLS[cid]
        # Inside, away from the border: the click lands on that control.
        return self.dlu(x + 1 + rng.random() * (w - 2), y + 1 + rng.random() * (h - 2))

    # ---- events ------------------------------------------------------------------
    def event(self):
        st = self.probe.state()
        if not st["active"]:
            # Something took the window out of reach: that is a finding.
            raise Failure("the main window is not active: %r" % st)
        if st["client"] != (self.ox, self.oy, self.w, self.h):
            raise Failure("the window moved or changed size: %r" % (st["client"],))
        focus = st.get("focus", 0)
        r = self.rng.random()
        cut = 0.0
        for kind, weight in (("key", 30), ("type", 14), ("click", 22), ("select", 6), ("wheel", 8),
                             ("paste", 8), ("drop", 3), ("escape", 0.4), ("current", 3)):
            cut += weight / 94.4
            if r < cut:
                break
        self.kinds[kind] = self.kinds.get(kind, 0) + 1
        self.last = kind
        opener = None
        pass_expected = False
        dialog_expected = False
        if kind == "key":
            key = self.rng.choice(["F1", "F5", "F5", "Prior", "Next", "Next", "Return", "Return", "Tab",
                                   "shift+Tab", "space", "BackSpace", "Delete", "Home", "End", "ctrl+End",
                                   "Up", "Down", "Left", "Right", "ctrl+z"])
            if key in ("Return", "space") and focus in SAVES:
                opener = focus
            dialog_expected = key == "F1" or (key in ("Return", "space") and (focus in SAVES or focus == IDC["load"]))
            if key == "F5" or (key in ("Return", "space") and focus == IDC["delete"]):
                pass_expected = True
            run("xdotool", "key", key)
        elif kind == "type":
            text = "".join(self.rng.choice(WORD_BYTES) for _ in range(self.rng.randint(1, 8)))
            # Return only where it is a line break or nothing: on a button it is a click.
            if self.rng.random() < 0.5 and focus in (IDC["ng"], IDC["path"], IDC["current"], IDC["pw"]):
                text += "\n"
            run("xdotool", "type", "--delay", "5", text.replace("\n", "\r"))
        elif kind in ("click", "current"):
            if kind == "current":
                cid = IDC["current"]
            elif self.rng.random() < 0.6:
                cid = self.rng.choice(list(CONTROLS))
            else:
                cid = None
            if cid is None:
                x = self.ox + self.rng.randrange(self.w)
                y = self.oy + self.rng.randrange(self.h)
            else:
                x, y = self.point_in(cid)
            target = self.probe.at(x, y)
            run("xdotool", "mousemove", str(x), str(y), "click", "1")
            if kind == "current":
                run("xdotool", "key", "ctrl+a", "type", str(self.rng.randrange(0, 250)))
            if target in SAVES:
                opener = target
            dialog_expected = target in SAVES or target == IDC["load"]
            if target == IDC["delete"]:
                pass_expected = True
        elif kind == "select":
            x1, y1 = self.point_in(IDC["pw"])
            x2, y2 = self.point_in(IDC["pw"])
            run("xdotool", "mousemove", str(x1), str(y1), "mousedown", "1", "mousemove", str(x2), str(y2),
                "mouseup", "1")
        elif kind == "wheel":
            x = self.ox + self.rng.randrange(self.w)
            y = self.oy + self.rng.randrange(self.h)
            run("xdotool", "mousemove", str(x), str(y), "click", self.rng.choice(["4", "5"]))
        elif kind == "paste":
            # xclip stays behind to serve the selection: no pipes to wait on.
            subprocess.run(["xclip", "-selection", "clipboard"], input=self.paste_text().encode("utf-8"),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            run("xdotool", "key", "ctrl+v")
        elif kind == "drop":
            path = self.rng.choice(self.files)[0]
            x = self.ox + self.rng.randrange(self.w)
            y = self.oy + self.rng.randrange(self.h)
            if self.dropper.drop([path], x, y):
                self.counts["drops"] += 1
                self.expect_load(path)
        elif kind == "escape":
            run("xdotool", "key", "Escape")
        self.counts["events"] += 1
        if dialog_expected:
            self.wait_box()
        if kind == "escape" and self.app.poll() is None:
            self.wait_gone()
        if self.app.poll() is None and not self.probe.state()["main"]:
            raise Failure("the window is gone after a %s event" % kind)
        if self.app.poll() is not None:
            if kind != "escape":
                raise Failure("the program ended after a %s event" % kind)
            self.counts["restarts"] += 1
            self.start()
            return
        self.after(pass_expected, opener)

    def paste_text(self):
        r = self.rng.random()
        lines = []
        for _ in range(self.rng.randint(1, 6)):
            n = self.rng.randint(1, 6) if r > 0.15 else self.rng.randint(14, 20)
            lines.append("".join(self.rng.choice(WORD_BYTES + KANA) for _ in range(n)))
        if r < 0.07:
            lines.insert(self.rng.randrange(len(lines) + 1), "CAF\u00c9")  # no exact byte in the code page
        if 0.96 < r:
            lines = ["Q%05d" % i for i in range(20000)]  # 140 KB, far past an edit's default limit
        return "\r\n".join(lines) + ("\r\n" if self.rng.random() < 0.5 else "")

    def settle(self):
        """The window's state once two looks in a row agree (the input
        has been handled): sent messages outrun queued input, so an answer
        alone does not say that."""
        time.sleep(0.05)
        if not self.probe.sync():
            raise Failure("the program stopped answering")
        last = self.probe.state()
        for _ in range(50):
            time.sleep(0.04)
            st = self.probe.state()
            if st == last:
                return st
            last = st
        return last

    def wait_box(self, seconds=5):
        """A dialog the event opens takes a moment to come up."""
        deadline = time.time() + seconds
        st = self.probe.state()
        while not st["boxes"] and time.time() < deadline:
            time.sleep(0.1)
            st = self.probe.state()
        return st

    def wait_gone(self):
        for _ in range(100):
            if self.app.poll() is not None:
                return
            time.sleep(0.1)

    # ---- what follows an event: boxes, passes, loads, saves ---------------------------
    def after(self, pass_expected, opener):
        st = self.settle()
        refused = False
        for _ in range(20):
            if not st["boxes"]:
                break
            kind, caption, text = st["boxes"][-1]
            self.counts["boxes"] += 1
            if kind == "message" and caption == "voridNGwordGUI":
                if "NGワード" in text and ("15バイト" in text or "使えない文字" in text):
                    refused = True
                elif text == "保存しました":
                    raise Failure("a save confirmed that no save dialog preceded")
                run("xdotool", "key", "Return")
            elif kind == "message":
                run("xdotool", "key", "Escape")  # the file dialog's own questions
            else:
                self.file_dialog(caption, opener)
                opener = None
            st = self.settle()
        else:
            raise Failure("boxes kept coming: %r" % st["boxes"])
        if pass_expected:
            ng = st["ng"]
            if refused:
                self.counts["refused"] += 1
            elif ng:
                try:
                    text = ng.encode("cp932")
                except UnicodeEncodeError:
                    raise Failure("a pass ran on NG text the code page cannot hold: %r" % ng)
                self.counts["passes"] += 1
                self.seg_passes.append(text)
                self.log_passes.append(text)
        self.check(st)

    def file_dialog(self, caption, opener, may_cancel=True):
        time.sleep(0.5)  # typed once the dialog has drawn itself
        save = opener is not None
        if save != (caption != self.open_caption) and self.open_caption:
            # A dialog the model did not foresee: cancelled, nothing changes.
            self.counts["unforeseen"] = self.counts.get("unforeseen", 0) + 1
            run("xdotool", "key", "Escape")
            self.settle()
            return
        if may_cancel and self.rng.random() < 0.25:
            self.counts["cancelled"] += 1
            run("xdotool", "key", "Escape")
            self.settle()
            return
        if save:
            self.serial += 1
            path = os.path.join(self.work, "save-%03d-%s.txt" % (self.serial, SAVES[opener]))
        else:
            path = self.rng.choice(self.files)[0]
        run("xdotool", "type", "--delay", "10", winpath(path))
        run("xdotool", "key", "Return")
        st = self.settle()
        if save:
            st = self.wait_box(3)
        if any(b[0] == "dialog" for b in st["boxes"]):
            # The name did not take (typed too early): cancel it all.
            for _ in range(5):
                run("xdotool", "key", "Escape")
                self.settle()
                if not self.probe.state()["boxes"]:
                    break
            self.counts["retyped"] = self.counts.get("retyped", 0) + 1
            return
        if save:
            boxes = [b for b in st["boxes"] if b[0] == "message" and b[1] == "voridNGwordGUI"]
            if not boxes or boxes[-1][2] != "保存しました":
                raise Failure("no confirmation after saving %s: %r" % (path, st["boxes"]))
            self.counts["saves"] += 1
            self.saves.append((SAVES[opener], path, self.segment, list(self.seg_passes), list(self.log_passes)))
            run("xdotool", "key", "Return")
            self.settle()
        else:
            if not self.open_caption:
                self.open_caption = caption
            self.counts["loads"] += 1
            self.expect_load(path)

    def expect_load(self, path):
        if self.segment is not None or self.seg_passes:
            self.segments_done.append((self.segment, self.seg_passes))
        self.segment = path
        self.seg_passes = []
        self.masked = set()

    # ---- what the window must show ------------------------------------------------------
    def check(self, st):
        self.counts["checks"] += 1
        try:
            self.check_once(st)
        except Failure:
            # Input still on its way: one more look before it counts.
            time.sleep(0.4)
            self.settle()
            self.check_once(self.probe.state())

    def check_once(self, st):
        if not st["main"]:
            raise Failure("the main window is gone")
        if self.segment is None:
            return
        rows = self.rows_of(self.segment)
        if st["total"] != str(len(rows)):
            raise Failure("TOTAL %s, the list has %d" % (st["total"], len(rows)))
        pos, low, high = st["thumb"]
        top = max(len(rows) - 10, 0)
        if (low, high) != (0, top) or not 0 <= pos <= top:
            raise Failure("scroll bar %r for %d entries" % (st["thumb"], len(rows)))
        if not st["current"].strip().isdigit():
            return
        first = int(st["current"])
        if first > len(rows):
            return
        shown = st["pw"].split("\r\n") if st["pw"] else []
        for r, row in enumerate(shown):
            i = first + r
            if i > len(rows):
                raise Failure("row %d past the end marker: %r" % (i, row))
            want = "*" if i == len(rows) else rows[i]
            if row == MASK and i < len(rows):
                self.masked.add(i)
            elif row != want:
                raise Failure("row %d shows %r, not %r" % (i, row, want))
            elif i in self.masked:
                raise Failure("row %d was masked and shows again" % i)
            if i == len(rows):
                break

    # ---- the end: saves and counts against the batch command -------------------------------
    def batch(self, list_path, passes, out_flag, out_path):
        os.makedirs(os.path.join(self.work, "p"), exist_ok=True)
        args = ["wine", self.o.batch, winpath(list_path)]
        for text in passes:
            self.serial += 1
            name = os.path.join(self.work, "p", "%05d.txt" % self.serial)
            with open(name, "wb") as f:
                f.write(text)
            args += ["-w", winpath(name)]
        if out_flag:
            args += [out_flag, winpath(out_path)]
        got = run(*args, timeout=120)
        if got.returncode != 0:
            raise Failure("the batch command failed: %s" % got.stderr.decode(errors="replace"))
        counts = dict(line.split() for line in got.stdout.decode().splitlines() if line.count(" ") == 1)
        return int(counts["deleted"])

    def expected(self, kind, list_path, seg_passes, log_passes):
        out = os.path.join(self.work, "expected.txt")
        if os.path.exists(out):
            os.remove(out)
        empty = os.path.join(self.work, "empty.txt")
        open(empty, "w").close()
        if kind == "nglog":
            self.batch(empty, log_passes, "--nglog", out)
        elif list_path is None:
            return b""
        else:
            self.batch(list_path, seg_passes, "--" + kind, out)
        with open(out, "rb") as f:
            return f.read()

    def finish(self):
        # Close whatever is up, then the three saves through the buttons.
        st = self.probe.state()
        for _ in range(10):
            if not st["boxes"]:
                break
            run("xdotool", "key", "Escape")
            self.settle()
            st = self.probe.state()
        for cid in (IDC["newpw"], IDC["hazure"], IDC["nglog"]):
            x, y = self.point_in(cid, random.Random(cid))
            run("xdotool", "mousemove", str(x), str(y), "click", "1")
            self.settle()
            for _ in range(50):
                st = self.probe.state()
                if any(b[0] == "dialog" for b in st["boxes"]):
                    break
                time.sleep(0.1)
            else:
                raise Failure("no save dialog for the final save: %r" % st)
            caption = [b[1] for b in st["boxes"] if b[0] == "dialog"][0]
            saves = self.counts["saves"]
            self.file_dialog(caption, cid, may_cancel=False)
            if self.counts["saves"] != saves + 1:
                raise Failure("the final save of %s did not happen" % SAVES[cid])
        st = self.probe.state()
        deleted = 0
        for file, passes in self.segments_done + [(self.segment, self.seg_passes)]:
            if file is not None and passes:
                deleted += self.batch(file, passes, None, None)
        if st["deleted"] != str(deleted):
            raise Failure("DELETED %s, the batch command deleted %d" % (st["deleted"], deleted))
        bad = 0
        for kind, path, file, seg_passes, log_passes in self.saves:
            want = self.expected(kind, file, seg_passes, log_passes)
            with open(path, "rb") as f:
                got = f.read()
            if got != want:
                bad += 1
                print("monkey: %s differs from the batch command's (%d bytes, %d expected)" %
                      (path, len(got), len(want)), file=sys.stderr)
        if bad:
            raise Failure("%d of %d saved files differ" % (bad, len(self.saves)))
        run("xdotool", "key", "Escape")
        self.wait_gone()
        if self.app.poll() is None:
            raise Failure("Esc did not end the program")


def main():
    import faulthandler
    faulthandler.dump_traceback_later(float(os.environ.get("VNG_MONKEY_SECONDS", "60")) + 240, exit=True)
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("probe")
    parser.add_argument("batch")
    parser.add_argument("work")
    parser.add_argument("--shot", help="screenshot to keep when something is found")
    parser.add_argument("--seed", type=int, default=int(os.environ.get("VNG_MONKEY_SEED", "20261222")))
    parser.add_argument("--seconds", type=float, default=float(os.environ.get("VNG_MONKEY_SECONDS", "60")))
    opts = parser.parse_args()
    os.makedirs(opts.work, exist_ok=True)
    opts.work = os.path.abspath(opts.work)
    m = Monkey(opts)
    started = time.time()
    status = 0
    try:
        m.start()
        # A list to start with, through the open dialog.
        run("xdotool", "key", "F1")
        m.wait_box()
        st = m.probe.state()
        if not st["boxes"]:
            raise Failure("F1 opened no dialog")
        m.file_dialog(st["boxes"][-1][1], None, may_cancel=False)
        m.after(False, None)
        if m.segment is None:
            raise Failure("the first list did not load")
        trace = os.environ.get("VNG_MONKEY_TRACE")
        while time.time() - started < opts.seconds:
            t = time.time()
            m.event()
            if trace:
                print("monkey: event %d %s %.2f s" % (m.counts["events"], m.last, time.time() - t), file=sys.stderr)
        m.finish()
    except Failure as e:
        print("monkey: FOUND: %s (after %d events)" % (e, m.counts["events"]), file=sys.stderr)
        if opts.shot:
            run("import", "-window", "root", opts.shot)
        status = 1
    finally:
        m.probe.close()
        if m.app and m.app.poll() is None and not (status and os.environ.get("VNG_MONKEY_KEEP")):
            m.app.kill()
    print("monkey: seed %d, %.0f s, %s" % (opts.seed, time.time() - started,
                                           ", ".join("%s %d" % kv for kv in m.counts.items())))
    print("monkey: event kinds: " + ", ".join("%s %d" % kv for kv in sorted(m.kinds.items())))
    return status


if __name__ == "__main__":
    sys.exit(main())
