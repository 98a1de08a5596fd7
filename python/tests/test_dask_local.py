"""The Dask driver on a local cluster of worker processes, against the
batch command: every output byte, the counts, the messages, the exit codes."""

import os
import unittest

import support

OUTPUTS = ["new.txt", "hazure.txt", "nglog.txt", "stats.txt"]


class Driver(support.ScratchDir):
    @classmethod
    def setUpClass(cls):
        # One local cluster for the many small runs; the large run starts its own.
        import logging
        import warnings
        from dask.distributed import LocalCluster
        warnings.filterwarnings("ignore", category=DeprecationWarning, module="tornado")
        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                   dashboard_address=None, silence_logs=logging.CRITICAL,
                                   scheduler_kwargs={"dashboard_address": ":0"})
        cls.shared = ["--scheduler", cls.cluster.scheduler_address]

    @classmethod
    def tearDownClass(cls):
        cls.cluster.close()

    def ng_args(self, texts):
        args = []
        for i, t in enumerate(texts):
            # Inline where the argument can carry it, as a file otherwise.
            if b"\0" in t or b"\r" in t or i % 2:
                args += ["-w", self.write(f"ng{i}.txt", t)]
            else:
                args += ["-e", os.fsdecode(t)]
        return args

    def both(self, data, texts, extra=(), driver=(), outputs=OUTPUTS):
        """Runs the batch command and the driver on the same file and
        passes; returns their runs and outputs."""
        pw = self.write("pw.txt", data)
        args = [pw] + self.ng_args(texts) + list(extra)
        runs = {}
        for who, runner in (("batch", support.run_command), ("dask", support.run_driver)):
            names = {o: self.path(f"{who}-{o}") for o in outputs}
            out_args = []
            for option, name in zip(["--new-pw", "--hazure", "--nglog", "--stats"], OUTPUTS):
                if name in names:
                    out_args += [option, names[name]]
            run = runner(args + out_args + (list(driver) if who == "dask" else []))
            files = {o: (self.read(f"{who}-{o}") if os.path.exists(names[o]) else None) for o in outputs}
            runs[who] = (run, files)
        return runs

    def assertSame(self, runs):
        (batch, batch_files), (dask, dask_files) = runs["batch"], runs["dask"]
        self.assertEqual((dask.code, dask.out, dask.err), (batch.code, batch.out, batch.err))
        for name in batch_files:
            with self.subTest(output=name):
                self.assertEqual(dask_files[name], batch_files[name])

    def test_two_million_lines_four_workers(self):
        data = support.password_bytes(2_000_000, seed=14)
        runs = self.both(data, support.NG_TEXTS, driver=["--workers", "4", "--blocksize", "1MiB"])
        self.assertSame(runs)
        run, files = runs["dask"]
        self.assertTrue(files["new.txt"] and files["hazure.txt"])
        self.assertIn(b"total ", run.out)
        # Only the outputs themselves are left: no temporary file beside them.
        self.assertEqual([f for f in self.files() if not f.endswith(".txt")], [])

    def test_every_block_boundary_case(self):
        # Small blocks, so that block ends fall next to every kind of odd line.
        files = {
            "odd lines": support.password_bytes(20000, seed=15, odd_every=2),
            "no final line break": support.password_bytes(3000, seed=16, final_lf=False),
            "a line longer than a block": b"SEXY\r\n" + b"ABCDEFGHIJKLMNOP" * 300 + b"\r\nLOVE\n",
            "empty": b"",
            "Ctrl-Z ends the text": support.password_bytes(5000, seed=17) + b"SEX\x1aLOVE\r\n"
            + support.password_bytes(5000, seed=18),
            "Ctrl-Z at the end": support.password_bytes(3000, seed=19) + b"\x1a",
            # Only line breaks after the Ctrl-Z for blocks on end, then passwords again.
            "Ctrl-Z, blocks of line breaks, text": support.password_bytes(3000, seed=23) + b"\x1a"
            + b"\r\n\x1a" * 5000 + b"SEXY\r\n",
            "NULs before every line break": b"".join(b"SEX%04d\0\r\n" % i for i in range(3000)),
        }
        for i, (name, data) in enumerate(files.items()):
            look = i % 2 == 1
            with self.subTest(file=name, look_alike=look):
                extra = ["--look-alike"] if look else []
                self.assertSame(self.both(data, support.NG_TEXTS, extra,
                                          driver=self.shared + ["--blocksize", "4KiB"]))

    def test_new_pw_on_standard_output(self):
        # As the streaming command: NEW-PW on standard output, the counts beside the messages.
        pw = self.write("pw.txt", support.password_bytes(30000, seed=24))
        args = [pw] + self.ng_args(support.NG_TEXTS) + ["--new-pw", "-", "--hazure"]
        batch = support.run_command(["--stream"] + args + [self.path("batch-hazure.txt")])
        dask = support.run_driver(args + [self.path("dask-hazure.txt")] + self.shared)
        self.assertEqual(batch.code, 0, batch)
        self.assertIn(b"total 3", batch.err)
        self.assertEqual((dask.code, dask.out, dask.err), (batch.code, batch.out, batch.err))
        self.assertEqual(self.read("dask-hazure.txt"), self.read("batch-hazure.txt"))

    def test_dry_run_and_stats_on_standard_output(self):
        data = support.password_bytes(30000, seed=20)
        for extra in (["--dry-run"], ["--stats", "-"], ["--dry-run", "--look-alike"]):
            with self.subTest(extra=extra):
                runs = self.both(data, support.NG_TEXTS, extra, driver=self.shared + ["--blocksize", "64KiB"],
                                 outputs=["new.txt", "hazure.txt", "nglog.txt"])
                self.assertSame(runs)


class Refusals(support.ScratchDir):
    """What the batch command refuses, the driver refuses with the same
    words and status, before any cluster starts, and replaces nothing."""

    def test_same_message_and_status(self):
        pw = self.write("pw.txt", support.password_bytes(100, seed=21))
        self.write("old.txt", b"OLD\r\n")
        os.mkdir(self.path("folder"))
        cases = {
            "no password file": [self.path("missing.txt"), "-e", "SEX"],
            "password file is a folder": [self.path("folder"), "-e", "SEX"],
            "NG word too long": [pw, "-e", "SEX\nABCDEFGHIJKLMNOP", "--new-pw", self.path("old.txt")],
            "NG word too long in a later pass": [pw, "-e", "SEX", "-e", "3,ABCDEFGHIJKLMN"],
            "output folder missing": [pw, "-e", "SEX", "--new-pw", self.path("nowhere/new.txt")],
            "output is a folder": [pw, "-e", "SEX", "--hazure", self.path("folder")],
            "output is the password file": [pw, "-e", "SEX", "--new-pw", pw],
            "unknown option": [pw, "--frobnicate"],
            "no NG word file": [pw, "-w", self.path("missing.txt")],
        }
        run = support.run_driver(["-", "-e", "SEX"])
        self.assertEqual(run.code, 2, run)
        self.assertIn(b"not - (standard input)", run.err)
        for name, args in cases.items():
            with self.subTest(case=name):
                batch = support.run_command(args)
                dask = support.run_driver(args + ["--workers", "1"])
                self.assertNotEqual(batch.code, 0)
                self.assertEqual((dask.code, dask.out, dask.err), (batch.code, batch.out, batch.err))
                self.assertEqual(self.read("old.txt"), b"OLD\r\n")

    def test_unwritable_output_replaces_nothing(self):
        pw = self.write("pw.txt", support.password_bytes(2000, seed=22))
        self.write("new.txt", b"OLD NEW\r\n")
        self.write("hazure.txt", b"OLD HAZURE\r\n")
        self.write("nglog.txt", b"OLD LOG\r\n")
        os.chmod(self.path("hazure.txt"), 0o444)
        args = [pw, "-e", "SEX", "--new-pw", self.path("new.txt"), "--hazure", self.path("hazure.txt"),
                "--nglog", self.path("nglog.txt")]
        batch = support.run_command(args)
        batch_new = self.read("new.txt")
        self.write("new.txt", b"OLD NEW\r\n")
        dask = support.run_driver(args + ["--workers", "2"])
        self.assertEqual(batch.code, 5)
        self.assertEqual((dask.code, dask.out, dask.err), (batch.code, batch.out, batch.err))
        # As the batch command: NEW-PW written, HAZURE refused, NGLOG never reached.
        self.assertEqual(self.read("new.txt"), batch_new)
        self.assertEqual(self.read("hazure.txt"), b"OLD HAZURE\r\n")
        self.assertEqual(self.read("nglog.txt"), b"OLD LOG\r\n")
        self.assertEqual(self.files(), ["hazure.txt", "new.txt", "nglog.txt", "pw.txt"])

    def test_driver_options(self):
        pw = self.write("pw.txt", b"SEXY\r\n")
        for args, words in (([pw, "--workers", "0"], "--workers needs a positive number"),
                            ([pw, "--blocksize", "lots"], "--blocksize needs a positive number"),
                            ([pw, "--workers"], "--workers needs a value"),
                            ([pw, "--workers", "2", "--scheduler", "tcp://127.0.0.1:1"], "give one of them")):
            with self.subTest(args=args[1:]):
                run = support.run_driver(args)
                self.assertEqual(run.code, 2, run)
                self.assertIn(words.encode(), run.err)
        # A value that looks like a driver option is still the option's value.
        run = support.run_driver([pw, "-e", "--workers", "--workers", "1", "--dry-run"])
        self.assertEqual(run.code, 0, run)
        help_run = support.run_driver(["--help"])
        self.assertEqual(help_run.code, 0)
        self.assertIn(b"--scheduler ADDRESS", help_run.out)
        self.assertIn(b"--look-alike", help_run.out)


if __name__ == "__main__":
    unittest.main()
