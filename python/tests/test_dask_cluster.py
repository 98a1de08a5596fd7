"""The Dask driver on a cluster of separate processes, as on real machines:
a dask-scheduler and two dask-worker processes on loopback, the driver given
--scheduler. One worker is killed part way through a run: the run must
still give the batch command's bytes, or fail and write nothing."""

import json
import os
import signal
import subprocess
import time
import unittest
import warnings

import support


class ClusterProcesses(support.ScratchDir):
    """A scheduler and two workers started as processes for each test."""

    def start(self, argv, env):
        log = open(self.path(f"{os.path.basename(argv[0])}-{len(self.procs)}.log"), "wb")
        self.addCleanup(log.close)
        proc = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env,
                                start_new_session=True, cwd=self.dir)
        self.procs.append(proc)
        return proc

    def stop_all(self):
        for proc in self.procs:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGTERM)
        for proc in self.procs:
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()

    def setUp(self):
        super().setUp()
        self.procs = []
        self.addCleanup(self.stop_all)
        env = support.child_env()
        # The workers run this file's probe (_executed) by its name.
        env["PYTHONPATH"] += os.pathsep + support.HERE
        info = self.path("scheduler.json")
        self.start(["dask-scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                    "--dashboard-address", ":0", "--scheduler-file", info], env)
        deadline = time.monotonic() + 60
        while not os.path.exists(info) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.2)  # the file is written whole before it is read
        with open(info) as f:
            self.address = json.load(f)["address"]
        self.assertTrue(self.address.startswith("tcp://127.0.0.1:"), self.address)
        # No nanny: a killed worker stays dead, so the other must take its blocks.
        self.workers = [
            self.start(["dask-worker", self.address, "--host", "127.0.0.1", "--nthreads", "1",
                        "--no-nanny", "--no-dashboard", "--name", f"w{i}",
                        "--local-directory", self.path(f"w{i}")], env)
            for i in range(2)]
        from dask.distributed import Client
        warnings.filterwarnings("ignore", category=DeprecationWarning, module="tornado")
        self.client = Client(self.address, timeout="60s")
        self.addCleanup(self.client.close)
        self.client.wait_for_workers(2, timeout=60)

    def executed(self, address):
        """Tasks the worker has run so far (reads and filters alike)."""
        return self.client.run(_executed, workers=[address])[address]

    def outputs(self, prefix):
        return ["--new-pw", self.path(prefix + "new.txt"), "--hazure", self.path(prefix + "hazure.txt"),
                "--nglog", self.path(prefix + "nglog.txt"), "--stats", self.path(prefix + "stats.txt")]

    def compare(self, batch, dask):
        self.assertEqual((dask.code, dask.out, dask.err), (batch.code, batch.out, batch.err))
        for name in ("new.txt", "hazure.txt", "nglog.txt", "stats.txt"):
            with self.subTest(output=name):
                self.assertEqual(self.read("dask-" + name), self.read("batch-" + name))


class SeparateProcesses(ClusterProcesses):
    def test_driver_on_the_scheduler_and_a_worker_lost_part_way(self):
        pw = self.write("pw.txt", support.password_bytes(2_000_000, seed=31))
        args = [pw, "-e", "SEX\nLOVE", "-e", "3,nnnn\nar", "--look-alike"]
        batch = support.run_command(args + self.outputs("batch-"))
        self.assertEqual(batch.code, 0, batch)

        # Both workers on the run first.
        dask = support.run_driver(args + self.outputs("dask-") + ["--scheduler", self.address,
                                                                 "--blocksize", "2MiB"])
        self.compare(batch, dask)

        # Again, small blocks; kill one worker once it has done some of them.
        for name in os.listdir(self.dir):
            if name.startswith("dask-"):
                os.remove(self.path(name))
        driver = subprocess.Popen(
            [support.PYTHON, support.DRIVER] + args + self.outputs("dask-")
            + ["--scheduler", self.address, "--blocksize", "64KiB"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=support.child_env())
        victim = self.workers[0]
        [address] = [a for a, w in self.client.scheduler_info()["workers"].items() if w["name"] == "w0"]
        before = self.executed(address)
        done_there = 0
        deadline = time.monotonic() + 120
        while driver.poll() is None and time.monotonic() < deadline:
            done_there = self.executed(address) - before
            if done_there >= 6:
                victim.kill()
                break
            time.sleep(0.01)
        out, err = driver.communicate(timeout=600)
        self.assertEqual(victim.poll(), -signal.SIGKILL, "the run ended before a worker could be killed")
        self.assertGreaterEqual(done_there, 6)
        self.compare(batch, support.Run(driver.returncode, out, err))


class EveryWorkerLost(ClusterProcesses):
    def test_the_run_fails_and_replaces_nothing(self):
        pw = self.write("pw.txt", support.password_bytes(2_000_000, seed=32))
        for name in ("new.txt", "hazure.txt"):
            self.write("dask-" + name, b"OLD\r\n")
        driver = subprocess.Popen(
            [support.PYTHON, support.DRIVER, pw, "-e", "SEX", "--new-pw", self.path("dask-new.txt"),
             "--hazure", self.path("dask-hazure.txt"), "--scheduler", self.address, "--blocksize", "64KiB",
             "--wait-for-workers", "2"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=support.child_env())
        [address] = [a for a, w in self.client.scheduler_info()["workers"].items() if w["name"] == "w0"]
        deadline = time.monotonic() + 120
        while driver.poll() is None and time.monotonic() < deadline:
            if self.executed(address) >= 6:
                for worker in self.workers:
                    worker.kill()
                break
            time.sleep(0.01)
        out, err = driver.communicate(timeout=300)
        self.assertEqual([w.poll() for w in self.workers], [-signal.SIGKILL] * 2,
                         "the run ended before the workers could be killed")
        self.assertEqual(driver.returncode, 1, err)
        # Dask gives the blocks up, or the driver stops waiting for a worker.
        self.assertTrue(err.startswith(b"voridngword: the cluster ") and err.endswith(b"; nothing written\n"), err)
        self.assertEqual(out, b"")
        for name in ("new.txt", "hazure.txt"):
            self.assertEqual(self.read("dask-" + name), b"OLD\r\n")
        self.assertEqual([f for f in self.files() if f.endswith(".tmp")], [])


def _executed(dask_worker=None):
    return dask_worker.state.executed_count


if __name__ == "__main__":
    unittest.main()
