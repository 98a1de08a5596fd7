"""What the module's and the driver's tests share: where the build is, the
batch command run as a user runs it, and generated password files that hold
every kind of line the loader treats specially."""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("VNG_BUILD_DIR", os.path.join(SOURCE, "build", "native"))
MODULE_DIR = os.path.join(BUILD, "python")
COMMAND = os.path.join(BUILD, "cli", "voridngword")
DRIVER = os.path.join(SOURCE, "python", "voridngword_dask.py")
PYTHON = "/usr/bin/python3"

if MODULE_DIR not in sys.path:
    sys.path.insert(0, MODULE_DIR)


def child_env(**extra):
    """The environment for a driver or worker process: the module on its path."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        p for p in (MODULE_DIR, env.get("PYTHONPATH", "")) if p)
    env.update(extra)
    return env


class Run:
    def __init__(self, code, out, err):
        self.code, self.out, self.err = code, out, err

    def __repr__(self):
        return f"exit {self.code}\nstdout: {self.out!r}\nstderr: {self.err!r}"


def run(argv, timeout=600, env=None):
    p = subprocess.run(argv, capture_output=True, timeout=timeout, env=env)
    return Run(p.returncode, p.stdout, p.stderr)


def run_command(args, timeout=600):
    return run([COMMAND] + list(args), timeout)


def run_driver(args, timeout=600, env=None):
    return run([PYTHON, DRIVER] + list(args), timeout, env or child_env())


class ScratchDir(unittest.TestCase):
    """A test case with a scratch folder of its own."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vng_py_")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def files(self):
        return sorted(os.listdir(self.dir))


ALNUM = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
# Mostly 14-character passwords; now and then a line the loader treats
# specially. Weighted so that a few hundred lines hold every kind.
ODD_LINES = [
    lambda r: b"",                                            # empty line
    lambda r: rnd(r, 15),                                     # one entry, then an LF-only one
    lambda r: rnd(r, r.randint(16, 47)),                      # cut into 15-byte pieces
    lambda r: rnd(r, r.randint(1, 13)),                       # short
    lambda r: rnd(r, 5) + b"\0" + rnd(r, 8),                  # NUL hides the rest
    lambda r: b"\0" + rnd(r, 13),                             # empty before the NUL
    lambda r: rnd(r, 14)[:14] + b"\0",                        # NUL where the LF would go
    lambda r: rnd(r, 13) + b"\0" + rnd(r, 20),                # NUL in a long line
    lambda r: b"\x82\x61" + rnd(r, 12),                       # full-width B (0x82 then class a)
    lambda r: rnd(r, 6) + b"\x83\x41" + rnd(r, 6),            # a katakana whose second byte is A
    lambda r: rnd(r, 13) + b"\x82",                           # a lead byte right before the LF
    lambda r: b"abcdefghijklmn",                              # lowercase: matched by nothing but literals
    lambda r: b"c0" + rnd(r, 12),                             # what a katakana code accepts
    lambda r: rnd(r, 7) + b"\r" + rnd(r, 6),                  # a CR inside the line
    lambda r: rnd(r, 14) + b"\r",                             # CR CR LF at the end
    lambda r: b"SEX" + rnd(r, 11),
    lambda r: b"5EX" + rnd(r, 11),                            # look-alike of SEX
    lambda r: rnd(r, 3) + b"LOVE" + rnd(r, 7),
    lambda r: rnd(r, 3) + b"L0VE" + rnd(r, 7),
    lambda r: b"ZZZZ" + rnd(r, 10),
]


def rnd(r, n):
    return bytes(r.choices(ALNUM, k=n))


def password_bytes(lines, seed, odd_every=7, crlf_share=0.5, final_lf=True):
    """lines passwords from a fixed seed: each line ends with CR LF or LF
    (crlf_share of them CR LF), one in odd_every an odd line."""
    r = random.Random(seed)
    # Random 14-character passwords are cut from one big random string.
    pool = r.randbytes(lines * 14).translate(bytes(ALNUM[b % len(ALNUM)] for b in range(256)))
    out = []
    for i in range(lines):
        if odd_every and r.randrange(odd_every) == 0:
            line = r.choice(ODD_LINES)(r)
        else:
            line = pool[i * 14:(i + 1) * 14]
        out.append(line)
        out.append(b"\r\n" if r.random() < crlf_share else b"\n")
    if not final_lf:
        out.pop()
    return b"".join(out)


# Passes of several kinds: literals, classes, start columns, r, katakana,
# a CR LF text, a text with blank lines, one whose words later passes repeat.
NG_TEXTS = [
    b"SEX\r\nLOVE\r\nL0VE\r\nZZZZ\r\nXYZZY",
    b"3,nnnn\n\nar\nc0\n\xba0\n",
    b"-1,AB\nA,Q\n?s?\nhhhhhhh\nvvv\n\x82a\nA\xD1",
    b"SEX\nKarr\n0,QQ\nnnnnn\n",
]
