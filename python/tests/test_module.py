"""The voridngword module's matching and what it refuses, and the batch
command's own checks as the module gives them to a front end."""

import pickle
import unittest

import support  # noqa: F401  (puts the module on the path)
import voridngword as vng


class Matching(unittest.TestCase):
    CASES = [
        # (NG text, look_alike, entry as stored, matches)
        (b"SEX", False, b"SEXYBOY1234567\n", True),
        (b"SEX", False, b"5EXYBOY1234567\n", False),
        (b"SEX", True, b"5EXYBOY1234567\n", True),
        (b"3,nnnn", False, b"ABC1234XXXXXXX\n", True),
        (b"3,nnnn", False, b"AB1234XXXXXXXX\n", False),
        (b"ABC", False, b"XXABC\0DEF", True),
        (b"DEF", False, b"XXABC\0DEF", False),  # bytes after a NUL are not the entry's
        (b"ar", False, b"XYZZY\n", True),
        (b"r", False, b"ZZZZ\n", False),
        (b"\xba0", False, b"c0XXXXXXXXXXXX\n", True),
        (b"\x82a", False, b"\x82\x61XXXXXXXXXXXX\n", False),  # 0x82 then the class a
        (b"\x82a", False, b"\x82\x41XXXXXXXXXXXX\n", True),
        (b"LOVE\r\nL0VE", False, b"IL0VEYOU000000\n", True),
        (b"", False, b"ANYTHING\n", False),  # an empty text is no pass
        (b"\r\n\r\n", False, b"ANYTHING\n", False),
        (b"ABCDEFGHIJKLMNO", False, b"ABCDEFGHIJKLMNO", True),  # a whole 15-byte entry
        (b"BCDEFGHIJKLMNO", False, b"ABCDEFGHIJKLMN\n", False),  # would need column 14
        (b"1,BCDEFGHIJKLM", False, b"ABCDEFGHIJKLMN\n", True),
        (b"\n", False, b"\n", False),
    ]

    def test_each_case_alone_and_as_a_pass(self):
        for text, look, entry, want in self.CASES:
            with self.subTest(text=text, look_alike=look, entry=entry):
                self.assertIs(vng.NgWords(text, look).matches(entry), want)
                self.assertIs(vng.NgWords(text, look_alike=look).matches(bytearray(entry)), want)
                self.assertIs(vng.Passes([b"QQQQQQQ", text], look).matches(entry), want)

    def test_passes_match_when_any_pass_does(self):
        passes = vng.Passes([b"AAA", b"", b"BBB"])
        self.assertTrue(passes.matches(b"XBBBX\n"))
        self.assertTrue(passes.matches(b"XAAAX\n"))
        self.assertFalse(passes.matches(b"XCCCX\n"))
        self.assertEqual(len(passes), 3)
        self.assertEqual(passes.texts, [b"AAA", b"", b"BBB"])

    def test_what_is_refused(self):
        with self.assertRaises(ValueError) as caught:
            vng.NgWords(b"SEX\r\n\r\nABCDEFGHIJKLMNOP\r\nLOVE")
        self.assertIsInstance(caught.exception, vng.NgWordTooLong)
        self.assertIn("line 3", str(caught.exception))
        self.assertEqual((caught.exception.line, caught.exception.word), (3, b"ABCDEFGHIJKLMNOP"))
        with self.assertRaises(vng.NgWordTooLong) as caught:
            vng.Passes([b"SEX", b"3,ABCDEFGHIJKLMN"])  # the start column counts
        self.assertIn("pass 2, line 1", str(caught.exception))
        self.assertEqual(caught.exception.pass_number, 2)
        vng.NgWords(b"ABCDEFGHIJKLMNO")  # 15 bytes are fine
        with self.assertRaises(ValueError):
            vng.NgWords(b"SEX").matches(b"0123456789ABCDEF")
        for bad in ("SEX", 42, None):
            with self.subTest(bad=bad), self.assertRaises(TypeError):
                vng.NgWords(bad)
        with self.assertRaises(TypeError):
            vng.Passes([b"SEX", "LOVE"])
        with self.assertRaises(TypeError):
            vng.NgWords(b"SEX").matches("SEXY")

    def test_pickled_passes_match_the_same(self):
        for obj in (vng.NgWords(b"SEX\nL0VE", True), vng.Passes([b"SEX", b"L0VE"], look_alike=True)):
            with self.subTest(obj=type(obj).__name__):
                copy = pickle.loads(pickle.dumps(obj))
                self.assertEqual(type(copy), type(obj))
                self.assertTrue(copy.look_alike)
                for entry in (b"53XXXXXXXXXXXX\n", b"LOVEXXXXXXXXXX\n", b"QQQQQQQQQQQQQQ\n"):
                    self.assertIs(copy.matches(entry), obj.matches(entry))


class BatchChecks(support.ScratchDir):
    """prepare_batch ends a command line exactly where the batch command
    ends it, with its words; a command that may start comes back parsed."""

    def test_refusals_as_the_command_gives_them(self):
        pw = self.write("pw.txt", b"SEXYBOY1234567\r\n")
        ng = self.write("ng.txt", b"SEX\r\nABCDEFGHIJKLMNOP\r\n")
        cases = [
            [pw, "--frobnicate"],
            [pw, "-e"],
            [pw, pw + "2"],
            [],
            ["--help", "--frobnicate"],
            [pw, "-w", ng],
            [pw, "-e", "SEX", "--new-pw", pw],
            [pw, "-e", "SEX", "--new-pw", self.path("a.txt"), "--hazure", self.path("a.txt")],
            [pw, "-e", "SEX", "--nglog", self.path("no/such/folder.txt")],
            [pw, "-w", self.path("missing.txt")],
            [pw, "--dry-run=yes"],
        ]
        for args in cases:
            with self.subTest(args=args):
                want = support.run_command(args)
                job = vng.prepare_batch([a.encode() for a in args])
                self.assertEqual((job.status, job.out, job.err), (want.code, want.out, want.err))

    def test_a_command_that_may_start(self):
        pw = self.write("pw.txt", b"SEXYBOY1234567\r\n")
        ng = self.write("ng.txt", b"SEX\r\n\xba0\r\n")
        job = vng.prepare_batch([b"-e", b"LOVE", pw.encode(), b"-w", ng.encode(), b"--look-alike",
                                 b"--stats=-"])
        self.assertIsNone(job.status)
        self.assertEqual((job.out, job.err), (b"", b""))
        self.assertEqual(job.password_file, pw.encode())
        self.assertEqual(job.texts, [b"LOVE", b"SEX\r\n\xba0\r\n"])  # the file byte for byte
        self.assertEqual((job.look_alike, job.dry_run, job.counts), (True, False, True))
        plain = vng.prepare_batch([pw.encode(), b"-e", b"SEX"])
        self.assertEqual((plain.look_alike, plain.dry_run, plain.counts), (False, False, False))
        self.assertIn("--stats", vng.BATCH_VALUE_OPTIONS)
        self.assertNotIn("--dry-run", vng.BATCH_VALUE_OPTIONS)


if __name__ == "__main__":
    unittest.main()
