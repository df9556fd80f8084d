"""Two builds of the project measured in turn, for a change that must not cost
time: the store's benchmarks (bench/AlbumStoreBench.cpp) one by one, and the
shipped native programs as whole processes (the save of an install folder,
vabinfo's views, --check, and --salvage on the sound album and on a damaged
copy of it). Each round takes every measurement on one build and right after
on the other, the first of the two taking turns from round to round; every
process may be pinned to one core. Prints, per measurement, the median of
each build, their ratio and the median of the rounds' ratios.
"""
import argparse
import json
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from shipped_program import TIMEOUT, NotMeasured, install_folder, saved_whole

SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


class Build:
    def __init__(self, name, folder, cpu):
        self.name = name
        self.folder = os.path.abspath(folder)
        self.pin = ["taskset", "-c", str(cpu)] if cpu is not None else []

    def program(self, name):
        return os.path.join(self.folder, name)

    def benchmarks(self):
        listed = subprocess.run(self.pin + [self.program("bench/albumstore_bench"), "--benchmark_list_tests"],
                                stdout=subprocess.PIPE, text=True, check=True, timeout=TIMEOUT).stdout
        return listed.split()

    def benchmark(self, name, work):
        """Seconds of one benchmark's real time, as the benchmark reports it."""
        results = os.path.join(work, "benchmark.json")
        subprocess.run(self.pin + [self.program("bench/albumstore_bench"), f"--benchmark_filter=^{re.escape(name)}$",
                                   f"--benchmark_out={results}", "--benchmark_out_format=json"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=TIMEOUT)
        runs = [run for run in json.load(open(results))["benchmarks"]
                if run.get("run_type", "iteration") == "iteration"]
        if len(runs) != 1 or "error_occurred" in runs[0]:
            raise NotMeasured(f"{name} did not run on {self.name}")
        return runs[0]["real_time"] * SCALE[runs[0]["time_unit"]]


def process_times(command, env=None, statuses=(0,)):
    """Wall time of one process, start-up included, and its CPU time (user
    and system), after the writes that an earlier one left are on the disk."""
    os.sync()
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    timer = threading.Timer(TIMEOUT, process.kill)
    timer.start()
    try:
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        timer.cancel()
    elapsed = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if elapsed >= TIMEOUT or code not in statuses:
        raise NotMeasured(f"{' '.join(command)} exited with {code} after {elapsed:.1f} s")
    return elapsed, usage.ru_utime + usage.ru_stime


def damaged_copy(album, damaged):
    """The album with ten places of 4 KiB of random bytes spread over its
    pages, as the salvage's benchmark damages it (seeded: the same file in
    every run)."""
    with open(album, "rb") as source:
        data = bytearray(source.read())
    rng = random.Random(10)
    for place in range(1, 11):
        at = len(data) * place // 11
        data[at:at + 4096] = rng.randbytes(4096)
    with open(damaged, "wb") as out:
        out.write(data)


class Processes:
    """The shipped programs of one build, each a (label, prepare, command,
    env, check, statuses) on the same inputs for both builds."""

    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.damaged = os.path.join(work, "damaged.vab")
        damaged_copy(args.album, self.damaged)
        self.env = dict(os.environ, ALBUFIX_REGISTRY=os.path.join(work, "HKEY_LOCAL_MACHINE.reg"))

    def measurements(self, build):
        a = self.args
        folder = os.path.join(self.work, "install")
        out = os.path.join(self.work, "salvaged.vab")
        vabinfo = build.pin + [build.program("vabinfo")]

        def remove_out():
            if os.path.exists(out):
                os.remove(out)

        nothing = lambda: None  # noqa: E731
        return [
            ("albufix, save of the install folder", lambda: install_folder(folder, a.album, a.small),
             build.pin + [build.program("albufix"), "/" + folder], self.env,
             lambda: saved_whole(folder, a.album), (0,)),
            ("vabinfo FILE", nothing, vabinfo + [a.album], None, nothing, (0,)),
            (f"vabinfo --page {a.pages}", nothing, vabinfo + ["--page", str(a.pages), a.album], None, nothing, (0,)),
            ("vabinfo --check", nothing, vabinfo + ["--check", a.album], None, nothing, (0,)),
            ("vabinfo --salvage, sound", remove_out, vabinfo + ["--salvage", a.album, out], None, nothing, (0,)),
            # OUT made with pages lost.
            ("vabinfo --salvage, damaged", remove_out, vabinfo + ["--salvage", self.damaged, out], None, nothing, (1,)),
        ]


def rounds_in_turn(rounds, builds, measurements):
    """measurements: (label, measure(build) -> {name: seconds}). Each round takes
    every measurement on both builds, one after the other, the first of
    the two taking turns from round to round."""
    times = {build.name: {} for build in builds}
    for r in range(rounds):
        for label, measure in measurements:
            for build in builds if r % 2 == 0 else builds[::-1]:
                for name, seconds in measure(build).items():
                    times[build.name].setdefault(name, []).append(seconds)
        print(f"round {r + 1} of {rounds} done", file=sys.stderr, flush=True)
    return times


def report(title, labels, times, reference, change):
    print(f"\n{title}\n")
    print(f"| Measurement | {reference} | {change} | ratio of medians | median of the rounds' ratios |")
    print("|---|---|---|---|---|")
    for label in labels:
        a, b = times[reference].get(label), times[change].get(label)
        if not a or not b or len(a) != len(b):
            print(f"| {label} | not measured in every round | | | |")
            continue
        ratios = [y / x for x, y in zip(a, b)]
        print(f"| {short(label)} | {seconds_text(statistics.median(a))} | {seconds_text(statistics.median(b))} | "
              f"{statistics.median(b) / statistics.median(a):.3f} | {statistics.median(ratios):.3f} |")


def short(name):
    """A benchmark's name without what every run of it says."""
    return re.sub(r"/(iterations:\d+|real_time)", "", name)


def seconds_text(seconds):
    for unit, size in (("s", 1), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= size:
            return f"{seconds / size:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reference", required=True, metavar="NAME=BUILD", help="the build compared with")
    parser.add_argument("--change", required=True, metavar="NAME=BUILD", help="the build measured")
    parser.add_argument("--album", required=True, help="the largest benchmark album")
    parser.add_argument("--pages", type=int, required=True)
    parser.add_argument("--small", required=True, help="the install folder's second album")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--cpu", type=int, help="the core every measured process is pinned to")
    parser.add_argument("--filter", default="", help="only the benchmarks whose name holds this")
    args = parser.parse_args()
    builds = [Build(*named.split("=", 1), args.cpu) for named in (args.reference, args.change)]
    reference, change = (build.name for build in builds)
    names = [name for name in builds[1].benchmarks() if args.filter in name and name in builds[0].benchmarks()]
    with tempfile.TemporaryDirectory(prefix="bench-compare-") as work:
        processes = Processes(args, work)
        labels = [m[0] for m in processes.measurements(builds[1])]
        print(f"machine load before the run: {open('/proc/loadavg').read().split()[:3]} on {os.cpu_count()} "
              f"cores; pinned to {args.cpu if args.cpu is not None else 'no core'}", flush=True)

        def benchmark(name):
            return lambda build: {name: build.benchmark(name, work)}

        def process(i):
            def measure(build):
                label, prepare, command, env, check, statuses = processes.measurements(build)[i]
                prepare()
                wall, cpu = process_times(command, env, statuses)
                check()
                return {label: wall, label + ", CPU": cpu}
            return measure

        times = rounds_in_turn(args.rounds, builds, [(name, benchmark(name)) for name in names] +
                               [(label, process(i)) for i, label in enumerate(labels)])
    report(f"The store's benchmarks, {args.rounds} rounds in turn (real time)", names, times, reference, change)
    report(f"The shipped native programs as whole processes, {args.rounds} rounds in turn (wall time, then CPU time)",
           labels + [label + ", CPU" for label in labels], times, reference, change)
    print(f"\nmachine load after the run: {open('/proc/loadavg').read().split()[:3]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
