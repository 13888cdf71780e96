#!/usr/bin/python3
"""plughost serve under load on the loopback: callers searching the 1,000,000-file benchmark
base at once, logins per second over telnet and over SSH (OpenSSH's client), and the memory of
a caller's process at the search dialog, telnet's against SSH's.

  bench/serve_load.py PLUGHOST MODULE SAMPLE_DIR DATA_DIR [--callers 1,8,32,100] [--logins N]

DATA_DIR: the benchmark base's data folder (build/bench-data/lib1000/data, which
build/search_bench generates). Each caller is a raw telnet client that names its terminal at
once; it logs in as a user of its own, and when every caller is at the search dialog they all
search for a text in no file name (`nrt`: a whole scan). For each caller: its process's
step times (the server's log: every PLUGPROCESS that returned 1, timed by the caller's
process), its memory after the search (VmRSS and VmHWM of /proc/PID/status). The aggregate
rate is every caller's blocks (steps) over the time from the first search's start to the
last one's end. Every wait is bounded in time."""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "net"))
from netclient import IAC, SB, SE, WILL, RawCaller, SshCaller, free_port, login_of  # noqa: E402

TTYPE, NAWS = 24, 31
HELLO = bytes([IAC, WILL, TTYPE, IAC, SB, TTYPE, 0]) + b"ansi" + bytes([IAC, SE, IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE])


class BenchServer:
    """The sample's configuration and help texts with the benchmark base as drive D."""

    def __init__(self, plughost, module, sample, data, users, nodes):
        self.dir = tempfile.mkdtemp(prefix="lorvexf-serve-bench-")
        for part in ("plughost.ini", "etc", "bbs"):
            src = os.path.join(sample, part)
            (shutil.copytree if os.path.isdir(src) else shutil.copy)(src, os.path.join(self.dir, part))
        shutil.rmtree(os.path.join(self.dir, "bbs", "WORK"), ignore_errors=True)
        open(os.path.join(self.dir, "etc", "ZOVUD.INI"), "w").write("[ZOVUD]\r\nDATA=D:\\\r\n")
        config = os.path.join(self.dir, "plughost.ini")
        text = open(config).read()
        hashed = re.search(r"^password = (\S+)$", text, re.M).group(1)
        text = text.replace("E = cdrom", "D = %s" % os.path.abspath(data))
        text = text.replace("nodes = 1-8", "nodes = 1-%d" % nodes)
        # Every bench caller comes from 127.0.0.1, many logging in at once.
        text = text.replace("[server]\n", "[server]\nlogin slots = %d\nlogin slots per address = %d\n"
                            % (2 * nodes, 2 * nodes))
        text += "".join("\n[user u%d]\nname = Bench %d\nnumber = %d\nkeys = VALIDATED DOWNLOAD\n"
                        "workdir = C:\\WORK\\U%d\npassword = %s\n" % (i, i, 2000 + i, i, hashed)
                        for i in range(1, users + 1))
        open(config, "w").write(text)
        self.port, self.ssh_port = free_port(), free_port()
        self.log_path = os.path.join(self.dir, "serve.log")
        self.proc = subprocess.Popen([plughost, "serve", module, "--config", config, "--listen",
                                      "127.0.0.1:%d" % self.port, "--ssh", "127.0.0.1:%d" % self.ssh_port],
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        end = time.time() + 30
        while "listening on" not in self.log() and time.time() < end:
            time.sleep(0.05)
        self.known_hosts = os.path.join(self.dir, "known_hosts")
        with open(self.known_hosts, "w") as f:
            f.write("[127.0.0.1]:%d %s" % (self.ssh_port, open(os.path.join(self.dir, "ssh_host_ed25519_key.pub")).read()))

    def log(self):
        try:
            return open(self.log_path, encoding="utf-8", errors="replace").read()
        except FileNotFoundError:
            return ""

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def holds_files(pid):
    """False once a process has ended (a zombie holds none), and with them its user's lock."""
    try:
        return bool(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return False


def memory_kb(pid):
    text = open("/proc/%d/status" % pid).read()
    return tuple(int(re.search(k + r":\s+(\d+) kB", text).group(1)) for k in ("VmRSS", "VmHWM"))


def wait(r, text, timeout):
    """Returns as soon as `text` has come (RawCaller.wait reads in 0.1 s slices)."""
    end = time.time() + timeout
    while text not in r.got:
        left = end - time.time()
        assert left > 0, "never received %r" % text
        r.s.settimeout(min(left, 1.0))
        try:
            d = r.s.recv(65536)
        except OSError:
            continue
        assert d, "the connection closed before %r" % text
        r.got.extend(d)


class SshBench(SshCaller):
    """OpenSSH's client in a pty, as a raw caller: got, send, close."""

    def __init__(self, server, name):
        super().__init__(server, name, "ansi")
        self.p.delaybeforesend = None  # pexpect's 50 ms before each send would be counted
        self.got = self.raw

    def send(self, data, settle=0):
        self.p.send(data)

    def wait(self, text, timeout=15):
        """Returns as soon as `text` is on the screen (the pty read in short slices)."""
        end = time.time() + timeout
        while text not in self.text():
            assert time.time() < end and not self.closed, "never showed %r" % text
            self.pump(0.01)


def login(server, name, ssh=False):
    """A caller at the search dialog, and its node and process."""
    if ssh:
        r = SshBench(server, name)
        r.login(password="baker")
        r.wait("search criteria", 30)
    else:
        r = RawCaller(server.port)
        r.send(HELLO)
        wait(r, b"User name: ", 20)
        r.send(name.encode() + b"\r")
        wait(r, b"Password: ", 20)
        r.send(b"baker\r")
        wait(r, b"search criteria", 30)
    log = server.log()
    node, pid = login_of(log, name)
    return r, node, pid


def run_searches(args, count):
    s = BenchServer(args.plughost, args.module, args.sample, args.data, count, max(8, count))
    try:
        callers = [None] * count
        threads = [threading.Thread(target=lambda i=i: callers.__setitem__(i, login(s, "u%d" % (i + 1))))
                   for i in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        assert all(callers), "not every caller logged in"
        times, memory = {}, {}

        def search(i):
            r, node, pid = callers[i]
            r.got.clear()
            start = time.time()
            r.send(b"nrt\r")
            wait(r, b"No matches for specified search.", 600)
            times[i] = (start, time.time())
            memory[i] = memory_kb(pid)
            r.send(b"\x03\x03")  # Ctrl-C, and again to the question
            r.wait(b"Goodbye.", 30)
            r.close()

        threads = [threading.Thread(target=search, args=(i,)) for i in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(900)
        end = time.time() + 30
        while s.log().count("search steps:") < count and time.time() < end:
            time.sleep(0.1)
        steps = [tuple(int(x) for x in m) for m in re.findall(
            r"search steps: (\d+), longest (\d+) us, 99th percentile (\d+) us", s.log())]
        assert len(steps) == count and len(times) == count, "some searches did not finish"
        wall = max(t[1] for t in times.values()) - min(t[0] for t in times.values())
        return {"callers": count, "blocks": sum(x[0] for x in steps), "wall": wall,
                "longest": [x[1] for x in steps], "p99": [x[2] for x in steps],
                "rss": [m[0] for m in memory.values()], "hwm": [m[1] for m in memory.values()],
                "search": [t[1] - t[0] for t in times.values()]}
    finally:
        s.close()


def run_logins(args, total, parallel, ssh=False):
    s = BenchServer(args.plughost, args.module, args.sample, args.data, parallel, 2 * parallel)
    try:
        def worker(i):
            for _ in range(total // parallel):
                t0 = time.time()
                r, node, pid = login(s, "u%d" % (i + 1), ssh)
                lap[i].append(time.time() - t0)
                r.send(b"\x03")
                r.close()
                end = time.time() + 10  # the user's lock goes when its process ends
                while time.time() < end and holds_files(pid):
                    time.sleep(0.002)

        lap = [[] for _ in range(parallel)]
        start = time.time()
        threads = [threading.Thread(target=worker, args=(i,)) for i in range(parallel)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(300)
        took = time.time() - start
        refused = s.log().count("refused")
        laps = sorted(x for l in lap for x in l)
        return len(laps), took, refused, statistics.median(laps)
    finally:
        s.close()


def caller_memory(args, count):
    """VmRSS and VmHWM (kB) of `count` callers' processes at the search dialog, telnet's and
    SSH's, all on line at once."""
    s = BenchServer(args.plughost, args.module, args.sample, args.data, 2 * count, 2 * count)
    try:
        out = {}
        for ssh in (False, True):
            callers = [login(s, "u%d" % (i + 1 + (count if ssh else 0)), ssh) for i in range(count)]
            time.sleep(0.5)
            out[ssh] = [memory_kb(pid) for _, _, pid in callers]
            for r, _, _ in callers:
                r.close()
        return out
    finally:
        s.close()


def hash_cost(sample):
    """The cost of one check of the sample's password hash (crypt(3), as the server calls it)."""
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        import crypt
    text = open(os.path.join(sample, "plughost.ini")).read()
    hashed = re.search(r"^password = (\S+)$", text, re.M).group(1)
    start, n = time.process_time(), 20
    for _ in range(n):
        assert crypt.crypt("baker", hashed) == hashed
    return (time.process_time() - start) / n, hashed[:7]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("plughost")
    p.add_argument("module")
    p.add_argument("sample")
    p.add_argument("data")
    p.add_argument("--callers", default="1,8,32,100")
    p.add_argument("--logins", type=int, default=64)
    args = p.parse_args()
    print("machine: %d cores" % os.cpu_count())
    rows = [run_searches(args, int(n)) for n in args.callers.split(",") if n]
    one = rows[0]["blocks"] / rows[0]["wall"] if rows else 0
    if rows:
        print("| callers | blocks each | search (median, longest) | longest step (median, worst) "
              "| p99 step (median, worst) | aggregate blocks/s | x one caller | VmRSS per node "
              "after the search (median, most) | VmHWM (most) |")
        print("|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        rate = r["blocks"] / r["wall"]
        med = statistics.median
        print("| %d | %d | %.2f s, %.2f s | %d us, %d us | %d us, %d us | %.0f | %.2f | %.1f MB, %.1f MB | %.1f MB |" % (
            r["callers"], r["blocks"] // r["callers"], med(r["search"]), max(r["search"]),
            med(r["longest"]), max(r["longest"]), med(r["p99"]), max(r["p99"]), rate, rate / one,
            med(r["rss"]) / 1024, max(r["rss"]) / 1024, max(r["hwm"]) / 1024))
    cost, kind = hash_cost(args.sample)
    for ssh in (False, True):
        for parallel in (1, 8):
            n, took, refused, median = run_logins(args, args.logins, parallel, ssh)
            print("logins over %s: %d by %d caller(s) at once in %.2f s: %.1f logins/s, each from "
                  "the connection to the search dialog %.0f ms (median; refused: %d)"
                  % ("SSH" if ssh else "telnet", n, parallel, took, n / took, median * 1000, refused))
    for ssh, figures in caller_memory(args, 8).items():
        rss = sorted(m[0] for m in figures)
        hwm = sorted(m[1] for m in figures)
        print("a caller's process at the search dialog over %s: VmRSS %.1f MB (median), VmHWM %.1f MB (most)"
              % ("SSH" if ssh else "telnet", statistics.median(rss) / 1024, hwm[-1] / 1024))
    print("password hash %s...: %.1f ms of processor time per check" % (kind, cost * 1000))
    return 0


if __name__ == "__main__":
    sys.exit(main())
