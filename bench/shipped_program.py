"""The shipped program at scale, as whole processes: albufix.exe under Wine and
the native albufix on an install folder whose VelSamp.vab is the album of
200,000 pages, each against a durable copy of the same file made in the
same run, and vabinfo on that album against a read of it. Raw wall times,
start-up included; every run has a timeout. Each measurement is taken in
turn with its reference, several rounds, and the median kept. Prints one
verdict line per promise, as tools/bench does for the store's own.
"""
import argparse
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

TIMEOUT = 300


class NotMeasured(Exception):
    pass


def run(command, env=None):
    """Wall time of one process, which is killed when it runs past the timeout."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    timer = threading.Timer(TIMEOUT, process.kill)
    timer.start()
    try:
        _, status = os.waitpid(process.pid, 0)
    finally:
        timer.cancel()
    elapsed = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if elapsed >= TIMEOUT:
        raise NotMeasured(f"{' '.join(command)} ran past {TIMEOUT} s")
    if process.returncode != 0:
        raise NotMeasured(f"{' '.join(command)} failed")
    return elapsed


def peak_memory(command, work, env=None):
    """Peak resident memory of one process, in bytes, as GNU time reports it:
    a child of Python's would count Python's own."""
    report = os.path.join(work, "peak-memory")
    run(["/usr/bin/time", "-f", "%M", "-o", report] + command, env)
    with open(report) as text:
        return int(text.read().split()[-1]) * 1024


def install_folder(folder, album, small):
    """An install folder as the installer leaves it. The large album is a
    link to the cached one, which a save in place never writes: it renames
    or links the file it read and writes a new one."""
    shutil.rmtree(folder, ignore_errors=True)
    for sub in ("VelSamp", "Patterns"):
        os.makedirs(os.path.join(folder, sub))
    os.link(album, os.path.join(folder, "VelSamp.vab"))
    shutil.copyfile(small, os.path.join(folder, "AniColor.vab"))


def saved_whole(folder, album):
    if os.path.getsize(os.path.join(folder, "VelSamp.bab")) != os.path.getsize(album):
        raise NotMeasured(f"albufix did not save {folder}")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def in_turn(rounds, measurements):
    """Runs each (prepare, command, env) once per round, in turn; medians."""
    times = [[] for _ in measurements]
    for _ in range(rounds):
        for i, (prepare, command, env, check) in enumerate(measurements):
            prepare()
            # No run pays for writing back what an earlier one left unwritten.
            os.sync()
            times[i].append(run(command, env))
            check()
    return [statistics.median(t) for t in times]


@contextlib.contextmanager
def wine_session(wine_run, env):
    """One wineserver and one idle program of the prefix for a whole
    measurement, so that no run pays for starting either: with no other
    program of the prefix running, about one run in four or five here spent
    a second more in Wine's own start, idle, whatever the album."""
    subprocess.run(["wineserver", "-p"], env=env, timeout=TIMEOUT)
    idle = subprocess.Popen([wine_run, "cmd.exe", "/c", "pause"], env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield
    finally:
        subprocess.run(["wineserver", "-k"], env=env, timeout=TIMEOUT)
        idle.wait(timeout=TIMEOUT)


def line(label, measured, target, holds):
    print(f"{label:<34} {measured}  |  target: {target}  |  {'holds' if holds else 'DOES NOT HOLD'}")


def promise(label, check):
    try:
        line(label, *check())
    except NotMeasured as reason:
        print(f"{label:<34} not measured ({reason})")


def ms(seconds):
    return f"{seconds * 1000:.0f} ms"


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        os.makedirs(self.work, exist_ok=True)
        self.copy = os.path.join(self.work, "copy.vab")

    def remove_copy(self):
        if os.path.exists(self.copy):
            os.remove(self.copy)

    def native_env(self):
        """The native albufix keeps its registry in the work folder."""
        return dict(os.environ, ALBUFIX_REGISTRY=os.path.join(self.work, "HKEY_LOCAL_MACHINE.reg"))

    def wine_env(self):
        """One 32-bit Wine prefix in the work folder for every Windows run."""
        return dict(os.environ, WINEPREFIX=os.path.join(self.work, "wineprefix"), WINEARCH="win32")

    def wine(self):
        a = self.args
        for tool in (a.exe, a.durable_copy, a.wine_run):
            if not tool or not os.path.exists(tool):
                raise NotMeasured(f"{tool or 'the windows build'} is missing")
        env = self.wine_env()
        folder = os.path.join(self.work, "wine-install")
        albufix = [a.wine_run, a.exe, "/" + windows_path(folder)]
        copy = [a.wine_run, a.durable_copy, windows_path(a.album), windows_path(self.copy)]
        # The prefix is made first (wine-run waits for its wineserver then).
        subprocess.run([a.wine_run, a.durable_copy], env=env, timeout=TIMEOUT, stderr=subprocess.DEVNULL)
        with wine_session(a.wine_run, env):
            install_folder(folder, a.album, a.small)
            run(albufix, env)
            self.remove_copy()
            run(copy, env)
            save, durable = in_turn(a.rounds, [
                (lambda: install_folder(folder, a.album, a.small), albufix, env, lambda: saved_whole(folder, a.album)),
                (self.remove_copy, copy, env, lambda: None),
            ])
        measured = f"{ms(save)} against {ms(durable)} for durable_copy.exe ({save / durable:.2f}x)"
        return measured, "at most 1.5x the durable copy", save <= 1.5 * durable

    def native(self):
        a = self.args
        folder = os.path.join(self.work, "native-install")
        env = self.native_env()
        albufix = [a.albufix, "/" + folder]
        save, durable, plain = in_turn(a.rounds, [
            (lambda: install_folder(folder, a.album, a.small), albufix, env, lambda: saved_whole(folder, a.album)),
            (self.remove_copy, ["dd", f"if={a.album}", f"of={self.copy}", "bs=1M", "conv=fsync"], None, lambda: None),
            (self.remove_copy, ["cp", a.album, self.copy], None, lambda: None),
        ])
        measured = (f"{ms(save)} against {ms(durable)} for dd conv=fsync ({save / durable:.2f}x); "
                    f"cp {ms(plain)} ({save / plain:.1f}x)")
        return measured, "at most 1.5x the durable copy", save <= 1.5 * durable

    def check_time(self):
        a = self.args
        check, read = in_turn(a.rounds, [
            (lambda: None, [a.vabinfo, "--check", a.album], None, lambda: None),
            (lambda: None, ["dd", f"if={a.album}", "of=/dev/null", "bs=1M"], None, lambda: None),
        ])
        measured = f"{ms(check)} against {ms(read)} for dd bs=1M ({check / read:.1f}x)"
        return measured, "at most 5x the read", check <= 5 * read

    def vabinfo_memory(self):
        a = self.args
        limit = 32 * 2**20 + 8 * a.pages
        if not os.path.exists("/usr/bin/time"):
            raise NotMeasured("GNU time is missing")
        peaks = {mode or "FILE": peak_memory([a.vabinfo] + ([mode] if mode else []) + [a.album], self.work)
                 for mode in ("", "--json", "--check")}
        measured = ", ".join(f"{mode} {peak / 2**20:.1f} MiB" for mode, peak in peaks.items())
        return measured, f"32 MiB + 8 B a page = {limit / 2**20:.1f} MiB", max(peaks.values()) <= limit


def read_calls(command, album, env=None):
    """The read system calls that one process and its children make on the
    album, counted by strace: Wine's own reads (of its server's socket, of its
    libraries) are left out that way, and so are a 64-bit Wine's two tables,
    one for each mode, summed."""
    report = subprocess.run(["strace", "--seccomp-bpf", "-f", "-c", "-P", album, "-e",
                             "trace=read,pread64,readv,preadv", "-o", "/dev/stdout", "-q"] + command,
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                            timeout=TIMEOUT).stdout
    return sum(int(row.split()[3]) for row in report.splitlines() if row.split()[-1:] == ["total"])


def record_reads(program, album, env):
    """The seconds that the fastest of five rounds of reading every record of
    the album, each with a call of its own, takes; and with each offset
    learned as well (bench/RecordReads.cpp)."""
    path = windows_path(album) if program[-1].endswith(".exe") else album
    output = subprocess.run(program + [path], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                            timeout=TIMEOUT, check=True).stdout
    read, learned = output.split()[-2:]
    return float(read) / 1000, float(learned) / 1000


class Layouts:
    """The same pages laid out in page order, reversed and shuffled: each walk
    of the page chain on each layout, in turn with the same walk on the pages
    in order (paired runs, the median kept), and the read calls each makes."""

    def __init__(self, bench, albums):
        self.bench = bench
        self.albums = albums
        self.work = bench.work

    def walks(self):
        a = self.bench.args
        native = os.path.join(self.work, "layout-native")
        env = self.bench.native_env()
        yield ("native save", os.path.join(native, "VelSamp.vab"), [a.record_reads],
               lambda album: (lambda: install_folder(native, album, a.small), [a.albufix, "/" + native], env,
                              lambda: saved_whole(native, album)))
        if a.exe and a.wine_run and os.path.exists(a.exe):
            wine = os.path.join(self.work, "layout-wine")
            wine_env = self.bench.wine_env()
            subprocess.run([a.wine_run, a.exe, "/" + windows_path(wine)], env=wine_env, timeout=TIMEOUT,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with wine_session(a.wine_run, wine_env):
                yield ("albufix.exe under Wine", os.path.join(wine, "VelSamp.vab"), [a.wine_run, a.record_reads_exe],
                       lambda album: (lambda: install_folder(wine, album, a.small),
                                      [a.wine_run, a.exe, "/" + windows_path(wine)], wine_env,
                                      lambda: saved_whole(wine, album)))
                if a.vabinfo_exe:
                    vabinfo = [a.wine_run, a.vabinfo_exe]
                    yield ("last page, vabinfo.exe", None, None,
                           lambda album: (lambda: None, vabinfo + ["--page", str(a.pages), windows_path(album)],
                                          wine_env, lambda: None))
                    yield ("vabinfo.exe --check", None, None,
                           lambda album: (lambda: None, vabinfo + ["--check", windows_path(album)], wine_env,
                                          lambda: None))
        yield ("last page after open", None, None, lambda album: (lambda: None,
                                                            [a.vabinfo, "--page", str(a.pages), album], None,
                                                            lambda: None))
        yield ("vabinfo --check", None, None,
               lambda album: (lambda: None, [a.vabinfo, "--check", album], None, lambda: None))

    @staticmethod
    def read_calls(measurement, album):
        prepare, command, env, _ = measurement
        prepare()
        return read_calls(command, album, env)

    def compare(self):
        a = self.bench.args
        # A save reads the album in the install folder; vabinfo the album itself.
        for walk, installed, floor_program, measurement in self.walks():
            calls = {name: self.read_calls(measurement(album), installed or album)
                     for name, album in self.albums.items()}
            for name in ("reversed", "shuffled"):
                ordered, other = in_turn(a.rounds, [measurement(self.albums["in-order"]),
                                                    measurement(self.albums[name])])
                # Shuffled records cost a read each: only the saves are held to a time.
                bound = 1.5 if name == "reversed" else 3 if "save" in walk or "albufix.exe" in walk else None
                measured = (f"{ms(other)} against {ms(ordered)} in order ({other / ordered:.2f}x); read calls "
                            f"{calls['in-order']:,} in order, {calls[name]:,} {name}")
                if name == "shuffled" and floor_program and all(floor_program):
                    reads, learned = record_reads(floor_program, self.albums[name], measurement(self.albums[name])[2])
                    measured += (f"; floor {(ordered + reads) / ordered:.2f}x, {(ordered + learned) / ordered:.2f}x "
                                 f"with the offsets learned (the save in order and its {a.pages:,} records read a "
                                 f"call each, {ms(reads)}; {ms(learned)} learning each offset too)")
                targets = ([f"at most {bound}x in order"] if bound else []) + \
                    (["one read call a page more"] if name == "shuffled" else [])
                holds = (bound is None or other <= bound * ordered) and \
                    (name != "shuffled" or calls[name] <= calls["in-order"] + a.pages)
                line(f"{walk}, {name}", measured, ", ".join(targets), holds)

    def memory(self, album, pages):
        a = self.bench.args
        folder = os.path.join(self.work, "layout-memory")
        env = self.bench.native_env()
        install_folder(folder, album, a.small)
        limit = 16 * 2**20 + 8 * pages
        peak = peak_memory([a.albufix, "/" + folder], self.work, env)
        return f"{peak / 2**20:.1f} MiB", f"16 MiB + 8 B a page = {limit / 2**20:.1f} MiB", peak <= limit


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--album", required=True)
    parser.add_argument("--pages", type=int, required=True)
    parser.add_argument("--small", required=True)
    parser.add_argument("--albufix", required=True)
    parser.add_argument("--vabinfo", required=True)
    parser.add_argument("--exe")
    parser.add_argument("--durable-copy")
    parser.add_argument("--wine-run")
    parser.add_argument("--record-reads", help="bench/RecordReads.cpp's native build")
    parser.add_argument("--record-reads-exe", help="bench/RecordReads.cpp's windows build")
    parser.add_argument("--vabinfo-exe", help="vabinfo's windows build, for its walks under Wine")
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--layout", action="append", default=[], metavar="NAME=ALBUM",
                        help="the album's pages laid out as NAME says: in-order, reversed, shuffled")
    parser.add_argument("--reversed-empty", action="append", default=[], metavar="PAGES=ALBUM",
                        help="an album of that many empty pages reversed, for the save's peak memory")
    parser.add_argument("--layouts-only", action="store_true", help="measure only the layouts and the memory")
    bench = Bench(parser.parse_args())
    layouts = Layouts(bench, dict(item.split("=", 1) for item in bench.args.layout))
    if layouts.albums:
        layouts.compare()
    for item in bench.args.reversed_empty:
        pages, album = item.split("=", 1)
        promise(f"save of {int(pages):,} reversed p., memory", lambda: layouts.memory(album, int(pages)))
    if bench.args.layouts_only:
        return 0
    promise("6a albufix.exe under Wine", bench.wine)
    promise("6b native albufix, whole process", bench.native)
    promise("7a vabinfo --check, 200,000 p.", bench.check_time)
    promise("7b vabinfo peak memory", bench.vabinfo_memory)
    bench.remove_copy()


if __name__ == "__main__":
    sys.exit(main())
