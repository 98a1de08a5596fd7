#!/usr/bin/python3
"""The batch command's job on a Dask cluster.

    /usr/bin/python3 python/voridngword_dask.py PASSWORD_FILE [-e TEXT | -w FILE]...
        [--new-pw OUT] [--hazure OUT] [--nglog OUT] [--stats FILE|-] [--dry-run]
        [--look-alike] [--scheduler ADDRESS | --workers N] [--blocksize BYTES]

The password file (a local file or any URL Dask can read) is cut into blocks
at line ends; the workers filter each block alone with the voridngword
module, and the results come back here in file order to be written, so the
files, the counts and the messages are the batch command's own."""

import collections
import logging
import os
import sys
import time

_HERE = os.path.dirname(os.path.abspath(__file__))


def _import_module():
    """The voridngword module: from the path, else from the build tree beside
    this script (where scripts/test puts it)."""
    try:
        import voridngword
    except ImportError:
        built = os.path.join(os.path.dirname(_HERE), "build", "native", "python")
        if not os.path.isdir(built):
            raise
        sys.path.insert(0, built)
        import voridngword
    return voridngword


vng = _import_module()

# What the driver takes besides the batch command's options.
DRIVER_OPTIONS = {"--scheduler": "address", "--workers": "count", "--blocksize": "bytes",
                  "--wait-for-workers": "seconds"}
DEFAULT_WORKERS = 4
DEFAULT_BLOCKSIZE = 16 << 20
DEFAULT_WAIT = 60.0  # seconds a run waits in a cluster that has no worker left
EXIT_FAILED = 1  # the batch command's "unexpected failure": here the cluster's

USAGE = """\
usage: voridngword_dask.py PASSWORD_FILE [-e TEXT | -w FILE]... [--new-pw OUT] [--hazure OUT]
                           [--nglog OUT] [--stats FILE|-] [--dry-run] [--look-alike]
                           [--scheduler ADDRESS | --workers N] [--blocksize BYTES]

Runs the batch command voridngword on a Dask cluster: the password file (a
local file or a URL Dask can read, such as s3://bucket/list.txt) is read in
blocks that end at line ends, every block is filtered on a worker, and the
results are written here in the file's order. Files, counts, messages and
exit status are the batch command's; its options follow below.

  --scheduler ADDRESS  run on the cluster whose scheduler is at ADDRESS
                       (tcp://host:port); its workers must be able to import
                       the voridngword module (PYTHONPATH=build/native/python)
  --workers N          otherwise start a local cluster of N worker processes
                       (default {workers}) for the run
  --blocksize BYTES    bytes per block (default {blocksize} MiB; 64KiB, 8MiB ...)
  --wait-for-workers SECONDS
                       how long a run waits in a cluster left without workers
                       before it fails (default {wait:g})

A worker lost part way has its blocks filtered again elsewhere; if the
cluster cannot finish, the command fails (exit 1) and writes nothing.

""".format(workers=DEFAULT_WORKERS, blocksize=DEFAULT_BLOCKSIZE >> 20, wait=DEFAULT_WAIT)


class Failure(Exception):
    """Ends the command with a message and an exit status."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def split_arguments(argv):
    """The driver's own options out of argv; the rest, as bytes, for the
    batch command's parser. An option value is never taken for an option."""
    own, rest = {}, []
    takes_value = set(vng.BATCH_VALUE_OPTIONS)
    i = 0
    while i < len(argv):
        arg = argv[i]
        name, eq, value = arg.partition("=")
        if arg == "--":
            rest.extend(argv[i:])
            break
        if name in DRIVER_OPTIONS:
            if not eq:
                if i + 1 >= len(argv):
                    raise Failure(2, f"voridngword: {name} needs a value\n"
                                     "Try 'voridngword_dask.py --help'.\n")
                i += 1
                value = argv[i]
            if name in own:
                raise Failure(2, f"voridngword: {name} given twice\n"
                                 "Try 'voridngword_dask.py --help'.\n")
            own[name] = value
        else:
            rest.append(arg)
            if name in takes_value and not eq and i + 1 < len(argv):
                i += 1
                rest.append(argv[i])
        i += 1
    return own, [os.fsencode(a) for a in rest]


def driver_settings(own):
    import dask.utils
    settings = {"scheduler": own.get("--scheduler"), "workers": DEFAULT_WORKERS,
                "blocksize": DEFAULT_BLOCKSIZE, "wait": DEFAULT_WAIT}
    readers = {"--workers": ("workers", int), "--blocksize": ("blocksize", dask.utils.parse_bytes),
               "--wait-for-workers": ("wait", float)}
    for option, (key, read) in readers.items():
        if option not in own:
            continue
        try:
            settings[key] = read(own[option])
            if not settings[key] > 0:
                raise ValueError
        except ValueError:
            raise Failure(2, f"voridngword: {option} needs a positive number, not \"{own[option]}\"\n"
                             "Try 'voridngword_dask.py --help'.\n")
    if settings["scheduler"] is not None and "--workers" in own:
        raise Failure(2, "voridngword: --workers starts a local cluster; --scheduler names "
                         "another: give one of them\nTry 'voridngword_dask.py --help'.\n")
    return settings


def open_blocks(job, blocksize):
    """The delayed reads of the password file's blocks, in order; exit 3 as
    the batch command's when it cannot be opened."""
    import dask.bytes
    shown = job.password_file.decode(errors="surrogateescape")
    if "://" not in shown:
        # A local file: the batch command's own words.
        why = ""
        if not os.path.exists(job.password_file):
            why = ": no such file"
        elif os.path.isdir(job.password_file):
            why = ": it is a folder"
        if why or not os.access(job.password_file, os.R_OK):
            raise Failure(3, f'voridngword: cannot open password file "{shown}"{why}\n')
    try:
        _, blocks, paths = dask.bytes.read_bytes(
            shown, delimiter=b"\n", blocksize=blocksize, sample=False, include_path=True)
    except (OSError, ValueError) as e:
        raise Failure(3, f'voridngword: cannot open password file "{shown}": {e}\n')
    # A name with * or ? is one file here, never a pattern for several.
    if len(paths) != 1:
        raise Failure(3, f'voridngword: cannot open password file "{shown}": '
                         f"it names {len(paths)} files\n")
    return blocks[0]


class Cluster:
    """The client of the scheduler given, or of a local cluster of worker
    processes started for the run and stopped after it."""

    def __init__(self, settings):
        from dask.distributed import Client, LocalCluster
        # The cluster's own chatter (a worker lost and restarted, say) is not
        # the command's output; what fails the run is reported by the run.
        # asyncio: a connection future dropped while the client closes.
        for name in list(logging.root.manager.loggerDict) + ["distributed", "tornado", "asyncio"]:
            if name.split(".")[0] in ("distributed", "tornado", "asyncio"):
                logging.getLogger(name).setLevel(logging.CRITICAL)
        self.local = None
        try:
            if settings["scheduler"] is not None:
                self.client = Client(settings["scheduler"], timeout="20s")
            else:
                module_dir = os.path.dirname(os.path.abspath(vng.__file__))
                path = os.environ.get("PYTHONPATH", "")
                if module_dir not in path.split(os.pathsep):
                    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in (module_dir, path) if p)
                self.local = LocalCluster(
                    n_workers=settings["workers"], threads_per_worker=1, processes=True,
                    host="127.0.0.1", dashboard_address=None, silence_logs=logging.CRITICAL,
                    # The scheduler's status page on a free port, not on the one
                    # another cluster of this machine may hold.
                    scheduler_kwargs={"dashboard_address": ":0"})
                self.client = Client(self.local)
        except (OSError, TimeoutError) as e:
            self.close()
            where = settings["scheduler"] or "a local cluster"
            raise Failure(EXIT_FAILED, f"voridngword: cannot reach the scheduler of {where}: {e}\n")

    def check_workers(self):
        """Every worker must have the module; say which does not."""
        found = self.client.run(_module_on_worker)
        missing = {w: why for w, why in found.items() if why}
        if missing:
            worker, why = sorted(missing.items())[0]
            raise Failure(EXIT_FAILED, f"voridngword: worker {worker} cannot import the voridngword "
                                       f"module ({why}); put it on the workers' PYTHONPATH\n")
        if not found:
            raise Failure(EXIT_FAILED, "voridngword: the cluster has no workers\n")

    def close(self):
        client = getattr(self, "client", None)
        if client is not None:
            client.close()
        if self.local is not None:
            self.local.close()


def _module_on_worker():
    try:
        import voridngword  # noqa: F401
    except ImportError as e:
        return str(e)
    return ""


def _filter_on_worker(passes, block, wanted, threads):
    """One block filtered alone, on a worker: its result as plain values."""
    import voridngword
    count, new_pw, hazure = wanted
    return voridngword.run_block(passes, block, count, new_pw, hazure, _threads_here(threads))


def _holds_text_on_worker(block):
    import voridngword
    return voridngword.holds_text_besides_breaks(block)


def _threads_here(threads):
    """This worker's share of its machine's cores (threads: host -> share)."""
    try:
        from distributed import get_worker
        from distributed.comm import get_address_host
        return threads.get(get_address_host(get_worker().address), 1)
    except (ImportError, ValueError, AttributeError):
        return 1


def _cores():
    return os.cpu_count() or 1


def thread_shares(client):
    """Per host, the threads one block may use: the host's cores shared out
    among the tasks its workers run at once, so they do not fight over them."""
    from distributed.comm import get_address_host
    cores = client.run(_cores)
    tasks, host_cores = collections.Counter(), {}
    for address, info in client.scheduler_info()["workers"].items():
        host = get_address_host(address)
        tasks[host] += info["nthreads"]
        host_cores[host] = cores.get(address, 1)
    return {host: max(1, host_cores[host] // tasks[host]) for host in tasks}


def results_in_order(client, tasks, ahead, wait):
    """The results of the tasks in order, with at most `ahead` of them in the
    cluster at once (so the workers' memory holds a window, not the file).
    A cluster left without workers for `wait` seconds fails the run; closing
    the generator cancels what is still out."""
    pending = collections.deque()
    tasks = iter(tasks)
    try:
        while True:
            while len(pending) < ahead:
                task = next(tasks, None)
                if task is None:
                    break
                pending.append(client.compute(task))
            if not pending:
                return
            future = pending.popleft()
            result = _result(client, future, wait)
            future.release()
            yield result
    finally:
        for future in pending:
            future.cancel()


def _result(client, future, wait):
    alone_since = None
    while True:
        try:
            return future.result(timeout=1)
        except TimeoutError:
            pass
        if client.nthreads():
            alone_since = None
        elif alone_since is None:
            alone_since = time.monotonic()
        elif time.monotonic() - alone_since > wait:
            raise Failure(EXIT_FAILED, f"voridngword: the cluster has had no worker for {wait:g} s; "
                                       "nothing written\n")


def file_size(name):
    import fsspec.core
    fs, path = fsspec.core.url_to_fs(name)
    return fs.size(path)


def run(argv, out, err):
    own, batch_args = split_arguments(argv)
    # Never held whole: the job is a streamed one, so --new-pw - is standard output.
    job = vng.prepare_batch([b"--stream"] + batch_args)
    if job.status is not None:
        if job.help:
            out.write(USAGE.encode())
        out.write(job.out)
        err.write(job.err)
        return job.status
    if job.password_file == b"-":
        raise Failure(2, "voridngword: the workers read the password file themselves: name a file "
                         "or a URL, not - (standard input)\nTry 'voridngword_dask.py --help'.\n")
    settings = driver_settings(own)
    blocks = open_blocks(job, settings["blocksize"])
    passes = vng.Passes(job.texts, job.look_alike)
    # Made before the cluster: it creates the outputs' temporary files, and
    # removes them when the run fails.
    out.flush()
    err.flush()
    sink = vng.BatchOutputs(job, passes, out.fileno(), err.fileno())
    try:
        cluster = Cluster(settings)
        try:
            cluster.check_workers()
            filter_blocks(cluster.client, blocks, passes, job, sink, settings["wait"])
        except Failure:
            raise
        except Exception as e:  # the cluster could not finish: nothing is written
            raise Failure(EXIT_FAILED, f"voridngword: the cluster could not filter the password file "
                                       f"({type(e).__name__}: {e}); nothing written\n") from e
        finally:
            cluster.close()
    except BaseException:
        sink.discard()
        raise
    return sink.finish()


def filter_blocks(client, blocks, passes, job, sink, wait):
    """Every block filtered on the cluster, the results added to the sink in
    file order; after a Ctrl-Z, what the rest of the file holds."""
    import dask
    shared = client.scatter(passes, broadcast=True)
    ahead = 2 * sum(client.nthreads().values())
    threads = thread_shares(client)
    wanted = (sink.count, sink.new_pw, sink.hazure)
    tasks = (dask.delayed(_filter_on_worker, pure=False)(shared, block, wanted, threads)
             for block in blocks)
    done = read = 0
    for state in results_in_order(client, tasks, ahead, wait):
        done += 1
        read += state[0]
        if not sink.add(state):
            break
    if sink.ended:
        # The rest of the file is no text, but the notice says whether it
        # holds passwords, and how many bytes it has.
        later = (dask.delayed(_holds_text_on_worker, pure=False)(block) for block in blocks[done:])
        holds = any(results_in_order(client, later, ahead, wait))
        sink.add_after_end(file_size(job.password_file.decode(errors="surrogateescape")) - read, holds)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    out, err = sys.stdout.buffer, sys.stderr.buffer
    try:
        status = run(argv, out, err)
    except Failure as f:
        err.write(str(f).encode(errors="surrogateescape"))
        status = f.status
    finally:
        out.flush()
        err.flush()
    return status


if __name__ == "__main__":
    sys.exit(main())
