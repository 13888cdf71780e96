"""plughost serve under load, faults and hostile input, on the loopback only.
  load_test.py GROUP PLUGHOST MODULE SAMPLE_DIR
GROUP: crowd (50 callers at once, one in five over SSH, one of them killed), stop (SIGTERM with 20 callers in a use),
flood (100 MB of bytes, with and without telnet commands, and random bytes), subneg (a
subnegotiation that never ends), credentials (a name and a password of 1 MB, control
characters and NULs), storm (10,000 connections opened and dropped), stall (a caller that
reads nothing).
Every hostile case keeps a caller of its own in a use beside it, which must work afterwards,
and prints the offending connection's memory (its process's VmHWM) and how long it stayed.
Every loop is bounded in count and time."""
import os
import random
import re
import signal
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netclient import (DO, IAC, SB, SE, WILL, Caller, RawCaller, Server, SshCaller,  # noqa: E402
                       connect_process, folders_misspelt, login_of, login_process)

MB = 1024 * 1024
MEMORY_LIMIT_KB = 16 * 1024  # per connection
RESULT_RECORD, QUEUE_ENTRY = 132, 4
# The hash of "baker" (the sample's user ann): every test user has that password.
HASH_RE = re.compile(r"^password = (\S+)$", re.M)
# A sanitizer build's processes keep freed memory in the sanitizer's quarantine (hundreds of
# MB under a flood) by design: there the figures are printed, and the limit is not held.
SANITIZED = False
# The servers of the hostile cases run with idle = this, the login's time too (from the
# connection: a raw caller that answers no probe spends 4 s of it on the terminal's
# negotiation), and short waits after failed logins; the grace after an idle warning outlasts
# any case, so the witness beside them, warned while an attack goes on, stays on.
LOGIN_LIMIT = 8
GRACE = 120  # far longer than a case takes, even on a loaded sanitizer build
HOSTILE_SETTINGS = "login time = %d\nlogin delays = 0.1, 0.2, 0.4\n" % LOGIN_LIMIT


def users(sample, count):
    """Configuration sections for users c1..cN, each with a work folder of its own."""
    text = open(os.path.join(sample, "plughost.ini")).read()
    hashed = HASH_RE.search(text).group(1)
    return "".join("\n[user c%d]\nname = Caller %d\nnumber = %d\nkeys = USER MEMBER\n"
                   "workdir = C:\\WORK\\C%d\npassword = %s\n" % (i, i, 1000 + i, i, hashed)
                   for i in range(1, count + 1))


def work_folder(server, i):
    return os.path.join(server.dir, "bbs", "WORK", "C%d" % i)


def caller_pid(server, node, after=0):
    """The process of the latest call on node (the server logs it at the login)."""
    return login_process(server.log()[after:], node)


def memory_kb(pid):
    """VmRSS and VmHWM of a process in kB, or None once it has ended (a zombie has none)."""
    try:
        text = open("/proc/%d/status" % pid).read()
    except (FileNotFoundError, ProcessLookupError):
        return None
    found = [re.search(key + r":\s+(\d+) kB", text) for key in ("VmRSS", "VmHWM")]
    return None if None in found else tuple(int(m.group(1)) for m in found)


class MemoryWatch:
    """Samples a process's memory every 20 ms until it ends (at most `seconds`)."""

    def __init__(self, pid, seconds=120):
        self.pid, self.rss, self.hwm, self.ended_at = pid, 0, 0, None
        self.thread = threading.Thread(target=self._run, args=(seconds,), daemon=True)
        self.thread.start()

    def _run(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            m = memory_kb(self.pid)
            if m is None:
                self.ended_at = time.time()
                return
            self.rss, self.hwm = max(self.rss, m[0]), max(self.hwm, m[1])
            time.sleep(0.02)

    def wait_end(self, timeout):
        self.thread.join(timeout)
        return self.ended_at


def count_whole(folder):
    """The result and queue files' lengths must hold whole records only."""
    for name, size in (("lfresult.tmp", RESULT_RECORD), ("lfqueue.tmp", QUEUE_ENTRY)):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            length = os.path.getsize(path)
            assert length % size == 0, "%s holds %d bytes: not whole records" % (path, length)


def queue_ids(folder):
    path = os.path.join(folder, "lfqueue.tmp")
    if not os.path.exists(path):
        return []
    data = open(path, "rb").read()
    return [struct.unpack_from("<I", data, i)[0] for i in range(0, len(data) - len(data) % 4, 4)]


def search_and_queue(c, pages=0):
    """A search for .zip, some paging, the selected file queued; the results dialog stays."""
    c.send(".zip\r")
    c.wait("Search netted 100 matches", 60)
    c.send("\x1b[B")
    for _ in range(pages):
        c.send("\x1b[6~", 0.2)
    listed = c.text()
    c.focus_on("[DL Queue]")
    c.send(" ")
    c.wait("1 file in the download queue", 30)
    return listed


def check_broadcasts(log):
    """Each login's arrival went once to every other node logged in at that moment, and its
    departure once to every node still logged in when it ended (the server is one thread, so
    its log is in the order things happened)."""
    on, expect, got = {}, {}, {}
    for line in log.splitlines():
        m = re.search(r"node (\d+): login id (\d+), user", line)
        if m:
            node, id_ = int(m.group(1)), int(m.group(2))
            expect[("arrival", id_)] = set(on)
            on[node] = id_
            continue
        m = re.search(r"node (\d+): (the call ended \(status|the caller's process was ended by)", line)
        if m and int(m.group(1)) in on:
            id_ = on.pop(int(m.group(1)))
            expect[("departure", id_)] = set(on)
            continue
        m = re.search(r"broadcast to node (\d+): (arrival|departure) of id (\d+)", line)
        if m:
            key, node = (m.group(2), int(m.group(3))), int(m.group(1))
            assert node not in got.setdefault(key, set()), "%s sent twice to node %d" % (key, node)
            got[key].add(node)
    for key, nodes in expect.items():
        assert got.get(key, set()) == nodes, "%s of id %d went to nodes %s, not %s" % (
            key[0], key[1], sorted(got.get(key, set())), sorted(nodes))
    assert set(got) <= set(expect), "broadcasts of unknown logins: %s" % (set(got) - set(expect))
    return len(expect)


def run_threads(targets, timeout):
    errors = []

    def guard(fn):
        try:
            fn()
        except BaseException as e:  # noqa: BLE001 (reported below)
            errors.append(e)

    threads = [threading.Thread(target=guard, args=(t,), daemon=True) for t in targets]
    for t in threads:
        t.start()
    end = time.time() + timeout
    for t in threads:
        t.join(max(0, end - time.time()))
    assert not any(t.is_alive() for t in threads), "callers did not finish in %d s" % timeout
    if errors:
        raise errors[0]


# --- Load and faults ---

def group_crowd(plughost, module, sample):
    count, victim = 50, 17
    s = Server(plughost, module, sample, nodes="1-64", extra=users(sample, count),
               prepare=folders_misspelt, ssh=True)
    try:
        # Every fifth caller comes over SSH (OpenSSH's client), the others over telnet.
        callers = {i: SshCaller(s, "c%d" % i, "ansi") if i % 5 == 0 else Caller(s.port, "ansi")
                   for i in range(1, count + 1)}
        on_line = threading.Barrier(count + 1, timeout=90)

        def call(i):
            c = callers[i]
            c.login("c%d" % i, "baker")
            c.to_search(60)
            on_line.wait()
            if i == victim:
                c.send(".zip\r")
                c.wait_closed(30)
                return
            search_and_queue(c, pages=i % 3)
            c.focus_on("[ OK ]")
            c.send(" ")
            c.wait("Start the download now?", 30)
            c.send("\r")  # Yes
            # The library folders are misspelt here, so the host refuses the hand-over of the
            # queued one (the server log says so, once per caller, checked below).
            c.wait("Your downloads: none", 30)
            c.goodbye(30)

        killer_errors = []

        def kill_victim():
            try:
                on_line.wait()
                # Every caller is in a use: the victim's search starts; its process is killed.
                node, pid = login_of(s.log(), "c%d" % victim)
                time.sleep(0.05)
                os.kill(pid, signal.SIGKILL)
                killed = time.time()
                s.wait_log("node %d: the caller's process was ended by signal 9; the node is free" % node, 5)
                freed = time.time() - killed
                print("crowd: the killed node %d was freed after %.3f s" % (node, freed))
                assert freed < 1.0, "the killed node was freed after %.2f s" % freed
            except BaseException as e:  # noqa: BLE001
                killer_errors.append(e)

        run_threads([lambda i=i: call(i) for i in callers] + [kill_victim], 150)
        if killer_errors:
            raise killer_errors[0]
        s.wait_log("the call ended (status", 20, count=count - 1)
        refused = re.findall(r"node \d+: download refused: file \d+: ", s.log())
        assert len(refused) == count - 1, "%d refusals for %d callers" % (len(refused), count - 1)
        for i in callers:
            if i != victim:
                # The queue was handed over (and refused by the host): it is empty now.
                assert queue_ids(work_folder(s, i)) == [], "c%d's queue: %s" % (i, queue_ids(work_folder(s, i)))
            count_whole(work_folder(s, i))
        logins = check_broadcasts(s.log())
        arrivals = len(re.findall(r"broadcast to node \d+: arrival of id", s.log()))
        print("crowd: %d callers, %d broadcasts of arrival checked over %d logins and departures"
              % (count, arrivals, logins))
        over_ssh = len(re.findall(r"a caller connected from [\d.]+ \(process \d+\) over SSH", s.log()))
        assert over_ssh == count // 5, "%d calls over SSH" % over_ssh
        # The victim's lock went with its process: it logs in again at once, and its use
        # starts with the search dialog, or with the offer of the results it left (whole
        # records, which the module has read).
        folder = work_folder(s, victim)
        sizes = {f: os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder)}
        print("crowd: the killed caller's work folder: %s" % sizes)
        shown_at_login = ("search criteria", "Search Information Found")
        again = Caller(s.port, "ansi")
        try:
            again.login("c%d" % victim, "baker")
            again.to_menu()
            again.send("s")
            end = time.time() + 15
            while time.time() < end and not any(t in again.text() for t in shown_at_login):
                again.pump(0.1)
            assert any(t in again.text() for t in shown_at_login), again.text()
            assert "already on node" not in again.text()
            again.send("\x03\x03")  # Ctrl-C, and again to the question
            again.goodbye()
        finally:
            again.close()
        assert s.proc.poll() is None
    except BaseException:
        print("server log (tail):\n" + s.log()[-6000:])
        raise
    finally:
        for c in callers.values():
            c.close()
        s.close()


def group_stop(plughost, module, sample):
    count = 20
    s = Server(plughost, module, sample, nodes="1-32", extra=users(sample, count))
    callers = {}
    try:
        callers = {i: Caller(s.port, "ansi") for i in range(1, count + 1)}
        queued = {}

        def call(i):
            c = callers[i]
            c.login("c%d" % i, "baker")
            c.to_search(60)
            if i % 2:  # half of them have a file queued when the stop comes
                search_and_queue(c)
                queued[i] = queue_ids(work_folder(s, i))
                assert len(queued[i]) == 1, queued[i]

        run_threads([lambda i=i: call(i) for i in callers], 90)
        s.wait_log("the use starts", count=count)
        assert s.stop(signal.SIGTERM, timeout=30) == 0
        for c in callers.values():
            c.wait("The BBS is shutting down.")
            c.wait("Goodbye.")
            c.wait_closed()
        log = s.log()
        ended = log.count("the use ended through PLUGDESTROY")
        assert ended == count, "%d of %d uses ended through PLUGDESTROY:\n%s" % (ended, count, log)
        assert "did not end; killed" not in log, log
        for i, ids in queued.items():
            assert queue_ids(work_folder(s, i)) == ids, "c%d's queue lost its entry" % i
        print("stop: %d uses ended through PLUGDESTROY, %d queues kept" % (ended, len(queued)))
    finally:
        for c in callers.values():
            c.close()
        s.close()


# --- Hostile input ---

class Hostile:
    """A server with a caller in a use beside the attack, which must still work afterwards."""

    def __init__(self, plughost, module, sample, nodes="1-8", idle=LOGIN_LIMIT, grace=GRACE):
        self.s = Server(plughost, module, sample, nodes=nodes, idle=idle, extra=users(sample, 4),
                        settings=HOSTILE_SETTINGS + "idle grace = %d\n" % grace)
        self.witness = Caller(self.s.port, "ansi")
        self.witness.login("ann", "baker")
        self.witness.to_search()

    def attacker(self):
        """A raw connection and the watch on its process's memory."""
        before = self.s.log().count("a caller connected")
        r = RawCaller(self.s.port)
        self.s.wait_log("a caller connected", count=before + 1)
        pid = connect_process(self.s.log())
        return r, MemoryWatch(pid)

    def finish(self, name, watch, started, note="", steady=None):
        """The offending call must end within the login limit (plus the failed tries' waits);
        its memory stays under the limit; the server stays up. `steady`: the process's VmRSS
        taken while it waited at a prompt, for cases whose peak (VmHWM) holds the password
        hash's own working memory (yescrypt's 16 MiB at the sample's cost), the same for
        every login: then that figure is held to the limit."""
        ended = watch.wait_end(LOGIN_LIMIT + 20)
        assert ended, "%s: the connection was not dropped" % name
        # At most the terminal's negotiation and probes (4 s), the login's limit and slack.
        assert ended - started < LOGIN_LIMIT + 15, "%s: dropped only after %.1f s" % (name, ended - started)
        if steady is not None:
            note += "VmRSS at the last prompt %.1f MB, " % (steady / 1024.0)
        print("%s: %sVmHWM %.1f MB, VmRSS at most %.1f MB, dropped after %.1f s" % (
            name, note, watch.hwm / 1024.0, watch.rss / 1024.0, ended - started))
        held = watch.hwm if steady is None else steady
        assert SANITIZED or held < MEMORY_LIMIT_KB, "%s: the connection's process took %d kB" % (name, held)
        assert self.s.proc.poll() is None, "the server is gone"
        self.witness.send("\x1b[F", 0.1)  # End in its edit box: a key, so it is not idle
        return ended - started

    def witness_search(self):
        w = self.witness
        start = time.time()
        w.send(".zip\r")
        w.wait("Search netted 100 matches", 15)
        return time.time() - start

    def close(self):
        self.witness.close()
        self.s.close()


def flood_bytes(rng, size, iac):
    """`size` bytes that keep the caller at the name prompt: no line end, Ctrl-C or Ctrl-T;
    with `iac`, telnet commands of every kind among them (options, terminal types and sizes,
    subnegotiations short and over-long), all but IAC IP, which would end the call."""
    keep = bytes(b for b in range(256) if b not in (13, 10, 3, 20, 255))
    out = bytearray()
    block = bytes(rng.choice(keep) for _ in range(4096))
    commands = [bytes([IAC, IAC]), bytes([IAC, 241]), bytes([IAC, SB, 24, 0]) + b"xterm" + bytes([IAC, SE]),
                bytes([IAC, SB, 31, 0, 80, 0, 25, IAC, SE]), bytes([IAC, SB, 39, 0, 0]) + b"USER" + bytes([IAC, SE]),
                bytes([IAC, SB, 24, 0]) + b"a" * 700 + bytes([IAC, SE])]
    for v in (WILL, 252, DO, 254):
        commands += [bytes([IAC, v, o]) for o in range(0, 256, 7)]
    while len(out) < size:
        if iac:
            for _ in range(16):
                out += rng.choice(commands) + block[rng.randrange(0, 4000):][:rng.randrange(1, 96)]
        else:
            out += block[rng.randrange(0, 64):]
    return bytes(out[:size])


def send_flood(r, chunks, total, seconds=60):
    """Sends chunks until `total` bytes went or the server drops the connection, reading
    (and dropping) what comes back so the echo cannot stall it."""
    sent, end = 0, time.time() + seconds
    r.s.settimeout(1)
    stop = threading.Event()

    def drain():
        while not stop.is_set():
            try:
                if not r.s.recv(65536):
                    return
            except socket.timeout:
                continue
            except OSError:
                return

    t = threading.Thread(target=drain, daemon=True)
    t.start()
    try:
        while sent < total and time.time() < end:
            chunk = chunks[(sent // len(chunks[0])) % len(chunks)]
            try:
                r.s.sendall(chunk)
            except socket.timeout:
                continue
            except OSError:
                break
            sent += len(chunk)
    finally:
        stop.set()
    return sent


def group_flood(plughost, module, sample):
    h = Hostile(plughost, module, sample)
    try:
        rng = random.Random(20)
        for name, iac in (("flood without telnet commands", False), ("flood with telnet commands", True)):
            data = flood_bytes(rng, 4 * MB, iac)
            chunks = [data[i:i + MB] for i in range(0, len(data), MB)]
            r, watch = h.attacker()
            start = time.time()
            sent = send_flood(r, chunks, 100 * MB)
            took = time.time() - start
            r.close()  # the flood is over: the caller hangs up
            h.finish(name, watch, start, "%d MB in %.1f s, " % (sent // MB, took))
            assert sent >= 100 * MB or took >= LOGIN_LIMIT, "%s: dropped after %d bytes" % (name, sent)
        # Random bytes: line ends fail the login three times, IAC IP ends it; either drops it.
        r, watch = h.attacker()
        start = time.time()
        sent = send_flood(r, [os.urandom(MB) for _ in range(4)], 100 * MB)
        h.finish("random bytes", watch, start, "%.1f MB taken, " % (sent / MB))
        r.close()
        took = h.witness_search()
        print("flood: the witness's search took %.2f s afterwards" % took)
    finally:
        h.close()


def group_subneg(plughost, module, sample):
    h = Hostile(plughost, module, sample)
    try:
        r, watch = h.attacker()
        start = time.time()
        body = bytes(random.Random(21).choice(range(0, 255)) for _ in range(MB))
        sent = send_flood(r, [bytes([IAC, SB, 24]) + body] + [body] * 3, 64 * MB, seconds=LOGIN_LIMIT + 5)
        h.finish("endless subnegotiation", watch, start, "%d MB in it, " % (sent // MB))
        r.close()
        h.witness_search()
    finally:
        h.close()


def group_credentials(plughost, module, sample):
    h = Hostile(plughost, module, sample)
    try:
        # A name and a password of 1 MB each, three times: three failures, then the drop.
        # Then control characters, escapes and NULs in the name and the password: shown and
        # logged nowhere, and the password with them is not the password.
        junk = bytes(b for b in range(1, 32) if b not in (3, 8, 10, 13, 20, 27))
        cases = (("name and password of 1 MB", b"c1" * (MB // 2), b"baker" * (MB // 5)),
                 ("control characters and NULs", b"c\x00" + junk + b"2\x00\x1b[2J\x7f2",
                  b"\x00bak\x00" + junk + b"\x07ERX"))
        for name, user, password in cases:
            r, watch = h.attacker()
            start = time.time()
            r.wait(b"User name: ", 10)
            steady = None
            try:
                for attempt in range(3):
                    r.send(user + b"\r")
                    r.wait(b"Password: ", 20)
                    if attempt == 2:
                        sample = memory_kb(watch.pid)
                        if sample is None:  # the process ended: the login's limit came first
                            raise OSError("the caller's process has ended")
                        steady = sample[0]
                    r.got.clear()
                    r.send(password + b"\r")
                    r.read(0.2)
                try:
                    r.wait(b"Too many tries.", 20)
                except AssertionError:
                    if b"Goodbye." not in bytes(r.got):
                        raise
                    raise OSError("the login ended before its third try was answered")
            except OSError:
                # A slow (sanitizer) build reaches the login's time limit first: dropped too.
                h.s.wait_log("the login's time is up", 20)
            h.finish(name, watch, start, steady=steady)
            r.close()
        log = h.s.log()
        assert not re.search(r"[\x00-\x08\x0b-\x1f\x7f]", log), "control characters reached the log"
        assert "login: user c2" not in log and "login: user c1" not in log, log
        h.witness_search()
    finally:
        h.close()


def group_storm(plughost, module, sample):
    # The storm goes on for as long as it takes: the witness waits through it unwarned.
    h = Hostile(plughost, module, sample, nodes="1-64", idle=300)
    try:
        count, done, logged_in = 10000, [0], threading.Event()
        started = time.time()

        def storm():
            # At least `count` connections, and on until the normal caller has logged in.
            rst = struct.pack("ii", 1, 0)
            end = time.time() + 90
            for i in range(10 * count):
                if (i >= count and logged_in.is_set()) or time.time() > end:
                    break
                s = socket.socket()
                if i % 2:
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, rst)  # dropped with a reset
                try:
                    s.settimeout(5)
                    s.connect(("127.0.0.1", h.s.port))
                except OSError:
                    pass
                s.close()
                done[0] = i + 1

        t = threading.Thread(target=storm, daemon=True)
        t.start()
        end = time.time() + 30
        while done[0] < 500 and time.time() < end:
            time.sleep(0.001)
        # A normal caller, in the middle of the storm, logs in within 2 s.
        c = Caller(h.s.port, "ansi")
        try:
            t0, first = time.time(), done[0]
            c.login("c1", "baker")
            c.wait("any key: continue", 10)  # logged in: the message of the day
            took, last = time.time() - t0, done[0]
            logged_in.set()
            c.to_search(10)
            c.send("\x03\x03")
            c.goodbye()
        finally:
            logged_in.set()
            c.close()
        t.join(120)
        assert not t.is_alive(), "the storm did not end"
        storm_time = time.time() - started
        print("storm: %d connections in %.1f s; a caller logged in in %.2f s while %d of them came"
              % (done[0], storm_time, took, last - first))
        assert done[0] >= count, "only %d connections were made" % done[0]
        assert last - first > 100, "the storm was not going on during the login"
        assert took < 2.0, "the login took %.2f s during the storm" % took
        # Every storm connection's process ends; the server keeps no child behind.
        end = time.time() + 30
        while time.time() < end:
            kids = open("/proc/%d/task/%d/children" % (h.s.proc.pid, h.s.proc.pid)).read().split()
            if len(kids) <= 1:  # the witness
                break
            time.sleep(0.1)
        assert len(kids) <= 1, "%d callers' processes are left" % len(kids)
        assert h.s.proc.poll() is None
        h.witness_search()
    finally:
        h.close()


STALL_GRACE = 3  # the stalled caller's grace: it is cut off this long after its idle warning


def group_stall(plughost, module, sample):
    h = Hostile(plughost, module, sample, grace=STALL_GRACE)
    try:
        # A caller with a small receive buffer that logs in, starts a search and pages
        # through it, then never reads again.
        r = RawCaller.__new__(RawCaller)
        r.got = bytearray()
        r.s = socket.socket()
        r.s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        r.s.settimeout(5)
        r.s.connect(("127.0.0.1", h.s.port))
        mark = len(h.s.log())
        r.wait(b"User name: ", 15)
        pid = connect_process(h.s.log()[max(0, mark - 200):])
        watch = MemoryWatch(pid)
        r.send(b"c1\r")
        r.wait(b"Password: ")
        r.send(b"baker\r")
        r.to_search()
        time.sleep(0.1)
        watch.rss = 0  # from here on: the password check's working memory is given back
        h.witness.send("\x1b[F", 0.1)  # a key: the witness is not idle while the others go on
        start = time.time()
        r.send(b".zip\r")
        for _ in range(400):  # redraws it never reads
            try:
                r.s.sendall(b"\x1b[6~\x1b[5~\t")
            except OSError:
                break
        # Meanwhile the others go on: a login, a search, a departure, at their normal pace.
        t0 = time.time()
        took = h.witness_search()
        other = Caller(h.s.port, "ansi")
        try:
            other.login("c2", "baker")
            other.to_search(10)
            other.send("\x03\x03")
            other.goodbye()
        finally:
            other.close()
        rest = time.time() - t0
        print("stall: beside it a search took %.2f s, a login and a departure %.2f s in all" % (took, rest))
        assert took < 5 and rest < 10, "the stalled caller slowed the others"
        # The stalled caller is dropped: its writes time out (when the kernel's buffers are
        # full), or the idle limit ends it (warned, then cut off its grace later).
        ended = watch.wait_end(LOGIN_LIMIT + STALL_GRACE + 20)
        assert ended, "the stalled caller was never dropped"
        print("stall: VmRSS at most %.1f MB after the login (VmHWM %.1f MB with the password "
              "check), dropped after %.1f s" % (watch.rss / 1024.0, watch.hwm / 1024.0, ended - start))
        assert SANITIZED or watch.rss < MEMORY_LIMIT_KB, "the stalled caller's process took %d kB" % watch.rss
        r.close()
        assert h.s.proc.poll() is None
    finally:
        h.close()


def main():
    group, plughost, module, sample = sys.argv[1:5]
    if not any(os.access(os.path.join(d, "telnet"), os.X_OK) for d in os.environ["PATH"].split(":")):
        print("skipped: telnet is not installed (apt-get install inetutils-telnet)")
        return 77
    global SANITIZED
    SANITIZED = b"__asan_init" in open(plughost, "rb").read()
    globals()["group_" + group](plughost, module, sample)
    print("ok: " + group)
    return 0


if __name__ == "__main__":
    sys.exit(main())
