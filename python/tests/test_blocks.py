"""filter_block and count_block against the batch command run on the same
file: the same bytes, the same counts, whatever the file holds."""

import threading
import unittest

import support
import voridngword as vng


def stats_matches(table):
    """The matches column of a --stats table, word rows only, in order."""
    counts = []
    for row in table.split(b"\n")[1:]:
        fields = row.rstrip(b"\r").split(b"\t")
        if len(fields) >= 4 and fields[1] != b"total":
            counts.append(int(fields[3]))
    return counts


class Blocks(support.ScratchDir):
    """filter_block and count_block over a generated file, against the batch
    command run on the same file."""

    def batch(self, data, texts, look_alike=False):
        pw = self.write("pw.txt", data)
        args = [pw]
        for t in texts:
            args += ["-w", self.write(f"ng{len(args)}.txt", t)]
        if look_alike:
            args.append("--look-alike")
        got = support.run_command(args + ["--new-pw", self.path("new.txt"), "--hazure",
                                          self.path("hazure.txt"), "--stats", self.path("stats.txt")])
        self.assertEqual(got.code, 0, got)
        return self.read("new.txt"), self.read("hazure.txt"), stats_matches(self.read("stats.txt"))

    def test_a_whole_file_as_one_block(self):
        files = {
            "crlf, odd lines": support.password_bytes(20000, seed=1),
            "lf only, no final line break": support.password_bytes(3000, seed=2, crlf_share=0, final_lf=False),
            "every line odd": support.password_bytes(3000, seed=3, odd_every=1),
            "empty": b"",
            "one LF": b"\n",
            "ends in CR": b"SEXY\r\nABC\r",
        }
        for name, data in files.items():
            for look in (False, True):
                with self.subTest(file=name, look_alike=look):
                    new_pw, hazure, counts = self.batch(data, support.NG_TEXTS, look)
                    passes = vng.Passes(support.NG_TEXTS, look)
                    self.assertEqual(passes.filter_block(data), (new_pw, hazure))
                    self.assertEqual(passes.count_block(data), counts)

    def test_one_text_is_one_pass(self):
        data = support.password_bytes(5000, seed=4)
        new_pw, hazure, counts = self.batch(data, [support.NG_TEXTS[0]])
        ng = vng.NgWords(support.NG_TEXTS[0])
        self.assertEqual(ng.filter_block(memoryview(data)), (new_pw, hazure))
        self.assertEqual(ng.count_block(data), counts)

    def test_text_ends_at_ctrl_z(self):
        head = support.password_bytes(500, seed=5)
        tail = support.password_bytes(500, seed=6)
        for cut in (b"\x1a", b"SEXY\x1aZZZZ", b"\r\x1a", b"\x1a\r\n"):
            with self.subTest(cut=cut):
                data = head + cut + tail
                new_pw, hazure, counts = self.batch(data, support.NG_TEXTS)
                passes = vng.Passes(support.NG_TEXTS)
                self.assertEqual(passes.filter_block(data), (new_pw, hazure))
                self.assertEqual(passes.count_block(data), counts)

    def test_threads_share_one_compiled_set(self):
        data = support.password_bytes(50000, seed=7)
        passes = vng.Passes(support.NG_TEXTS, look_alike=True)
        want = passes.filter_block(data)
        got = [None] * 4

        def work(i):
            got[i] = passes.filter_block(data)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(got, [want] * 4)
        with self.assertRaises(TypeError):
            passes.filter_block("SEX\n")


if __name__ == "__main__":
    unittest.main()
