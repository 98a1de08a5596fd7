#!/usr/bin/python3
"""Throughput of the ways to filter a list larger than memory, side by side
in one run on the same files: the in-memory batch command (the yardstick),
--stream from the file and from a pipe, GNU parallel --pipepart over
--stream -, and the Dask driver on a local cluster. Every way's NEW-PW and
HAZURE are compared byte for byte with the in-memory command's before its
time is shown.

    bench/clusters.py --voridngword EXE --module-dir DIR --passwords FILE --words FILE
                      [--workers 4,8] [--jobs N] [--repeat N]
"""

import argparse
import filecmp
import os
import resource
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.path.join(os.path.dirname(HERE), "python", "voridngword_dask.py")


def timed(command, env=None):
    """Seconds of one run in a shell of its own; fails loudly on a bad exit."""
    start = time.monotonic()
    p = subprocess.run(["bash", "-c", command], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    seconds = time.monotonic() - start
    if p.returncode != 0:
        sys.exit(f"failed ({p.returncode}): {command}\n{p.stderr.decode(errors='replace')}")
    return seconds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--voridngword", required=True)
    ap.add_argument("--module-dir", required=True)
    ap.add_argument("--passwords", required=True)
    ap.add_argument("--words", required=True)
    ap.add_argument("--workers", default="4,8")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--repeat", type=int, default=3)
    opt = ap.parse_args()

    exe, pw, words = (shlex.quote(os.path.abspath(p)) for p in (opt.voridngword, opt.passwords, opt.words))
    size = os.path.getsize(opt.passwords)
    work = tempfile.mkdtemp(prefix="vng_clusters_", dir=os.path.dirname(os.path.abspath(opt.passwords)))
    env = dict(os.environ, PYTHONPATH=os.path.abspath(opt.module_dir))
    out = lambda name: shlex.quote(os.path.join(work, name))  # noqa: E731
    files = f"--new-pw {out('new.txt')} --hazure {out('hazure.txt')}"

    ways = [
        ("voridngword, in memory", f"{exe} {pw} -w {words} {files}"),
        ("voridngword --stream FILE", f"{exe} --stream {pw} -w {words} {files}"),
        ("cat FILE \\| voridngword --stream -", f"cat {pw} | {exe} --stream - -w {words} {files}"),
    ]
    if shutil.which("parallel"):
        # Each job gets a part of the file cut at line ends and writes its
        # NEW-PW to standard output (kept in order by -k) and its HAZURE to
        # a numbered file, joined in order afterwards.
        ways.append((f"GNU parallel --pipepart -j {opt.jobs} over --stream -",
                     f"parallel --will-cite --pipepart -a {pw} --block -1 -k -j {opt.jobs} "
                     f"{exe} --stream - -w {words} --new-pw - --hazure {out('hz.')}{{#}} > {out('new.txt')} && "
                     f"ls {out('hz.')}* | sort -t. -k2 -n | xargs cat > {out('hazure.txt')} && rm -f {out('hz.')}*"))
    driver = f"{shlex.quote(sys.executable)} {shlex.quote(DRIVER)} {pw} -w {words} {files}"
    for n in [int(w) for w in opt.workers.split(",") if w]:
        ways.append((f"Dask: the driver starts a local cluster of {n} worker processes",
                     f"{driver} --workers {n}"))
    # A cluster already up, as on real machines: the run without the start.
    running = None
    if opt.workers:
        import logging
        from dask.distributed import LocalCluster
        n = int(opt.workers.split(",")[0])
        sys.path.insert(0, env["PYTHONPATH"])  # the workers start with this process's path
        running = LocalCluster(n_workers=n, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address=None, silence_logs=logging.CRITICAL,
                               scheduler_kwargs={"dashboard_address": ":0"})
        ways.append((f"Dask: --scheduler of a running local cluster of {n} worker processes",
                     f"{driver} --scheduler {running.scheduler_address}"))

    print(f"{size / 1e6:.0f} MB of passwords, {sum(1 for _ in open(opt.words, 'rb'))} NG words, "
          f"{os.cpu_count()} cores; fastest of {opt.repeat} runs; outputs checked against the in-memory command")
    print()
    print("| way | seconds | MB/s | time / in memory |")
    print("|---|---|---|---|")
    base = None
    for name, command in ways:
        best = min(timed(command, env) for _ in range(opt.repeat))
        if base is None:
            base = best
            for f in ("new.txt", "hazure.txt"):
                os.replace(os.path.join(work, f), os.path.join(work, "want-" + f))
        else:
            for f in ("new.txt", "hazure.txt"):
                if not filecmp.cmp(os.path.join(work, f), os.path.join(work, "want-" + f), shallow=False):
                    sys.exit(f"{name}: {f} differs from the in-memory command's")
        print(f"| {name} | {best:.2f} | {size / 1e6 / best:.0f} | {best / base:.2f}x |", flush=True)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    print(f"\nlargest peak RSS of any one process: {peak:.0f} MB")
    shutil.rmtree(work, ignore_errors=True)
    if running is not None:
        running.close()


if __name__ == "__main__":
    main()
