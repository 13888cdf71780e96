"""plughost door started by a BBS stand-in: it writes a DOOR32.SYS or a DOOR.SYS and starts the
door with the caller's channel, the way the BBS packages do, and reads the caller's screen
through pyte.
  door_test.py GROUP PLUGHOST MODULE SAMPLE_DIR HGD
GROUP: stdio (a pty in cooked mode as the door's standard input and output, as a BBS that
relays does it: a sysop, a guest whose folder starts empty, the online list between two
doors, SIGHUP, the terminal's mode restored), socket (one end of a socket pair inherited and
named on DOOR32.SYS line 2, telnet spoken on the other: a download with ZMODEM to lrzsz's rz,
the BBS's connection left open, a hang-up), connect (--connect to a listener of the test with
a DOOR.SYS: the time warning and the end of the caller's time, the downloads not offered, an
ASCII terminal, a hang-up), errors (drop files and channels refused, with what and where).
Every wait is bounded in time."""
import fcntl
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

try:
    import pexpect
    import pyte
except ImportError as missing:
    print("needs python3-pexpect and python3-pyte (%s); skipped" % missing)
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "net"))
from netclient import Caller, ScreenCaller, free_port  # noqa: E402
from zmodem_test import TelnetCaller  # noqa: E402

QUESTION = "Do you want to leave the file search?"


def door32(node, level, record=7, comm=2, handle=-1, minutes=30, emulation=1, name="Ann Baker",
           alias="ann"):
    lines = [comm, handle, 38400, "Stand-in BBS 1.0", record, name, alias, level, minutes,
             emulation, node]
    return "".join("%s\r\n" % v for v in lines).encode("cp437")


def door_sys(node, level, record=31, seconds=1800, graphics="GR", rows=25, name="Carol Fisher",
             alias="carol"):
    lines = ["x"] * 52
    lines[0], lines[3], lines[9], lines[14] = "COM0:", node, name, level
    lines[17], lines[18], lines[19], lines[20] = seconds, max(1, seconds // 60), graphics, rows
    lines[25], lines[35] = record, alias
    return "".join("%s\r\n" % v for v in lines).encode("cp437")


class Bbs:
    """A fresh copy of the sample BBS, whose plughost.ini has the sample's [door] section."""

    def __init__(self, plughost, module, sample, hgd):
        self.plughost, self.module, self.hgd = plughost, module, hgd
        self.dir = tempfile.mkdtemp(prefix="lorvexf-door-")
        for part in ("plughost.ini", "etc", "bbs", "cdrom"):
            src = os.path.join(sample, part)
            (shutil.copytree if os.path.isdir(src) else shutil.copy)(src, os.path.join(self.dir, part))
        shutil.rmtree(os.path.join(self.dir, "bbs", "WORK"), ignore_errors=True)
        self.config = os.path.join(self.dir, "plughost.ini")
        assert "[door]" in open(self.config).read(), "the sample has no [door] section"
        self.work = os.path.join(self.dir, "bbs", "WORK", "DOOR")
        self.count = 0

    def drop(self, name, data):
        """A node folder of the BBS's with the drop file in it: the file's path."""
        self.count += 1
        folder = os.path.join(self.dir, "node%d" % self.count)
        os.makedirs(folder)
        path = os.path.join(folder, name)
        open(path, "wb").write(data)
        return path

    def command(self, drop, *extra):
        return [self.plughost, "door", self.module, drop, "--config", self.config] + list(extra)

    def log(self):
        try:
            return open(os.path.join(self.dir, "door.log"), encoding="utf-8", errors="replace").read()
        except FileNotFoundError:
            return ""

    def node_held(self, node):
        """Whether a door holds the node's file in the registry now."""
        path = os.path.join(self.work, "NODES", "node%d" % node)
        if not os.path.exists(path):
            return False
        with open(path, "rb") as f:
            try:
                fcntl.flock(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
            except BlockingIOError:
                return True
            fcntl.flock(f, fcntl.LOCK_UN)
        return False

    def download_count(self, name):
        out = subprocess.run([self.hgd, "dump", os.path.join(self.dir, "bbs", "DATA")],
                             capture_output=True, text=True, timeout=30, check=True).stdout
        at = out.find('"%s"' % name)
        assert at >= 0, "hgd dump shows no %s" % name
        return int(re.search(r"downloadCount (\d+)", out[at - 400:at + 400]).group(1))

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def no_bare_lf(raw):
    at = bytes(raw).find(b"\n")
    while at >= 0:
        assert at > 0 and raw[at - 1] == 0x0D, "a bare LF at byte %d: %r" % (at, bytes(raw[max(0, at - 40):at + 5]))
        at = bytes(raw).find(b"\n", at + 1)


def answer_probes(screen, send):
    """pyte answers the door's cursor reports as a terminal does."""
    screen.write_process_input = lambda text: send(text.encode("ascii"))


class PtyCaller(Caller):
    """The door on a pty in cooked mode (echo, canonical input, CR to LF), its standard input and
    output the caller's channel; what it prints decoded as code page 437."""

    def __init__(self, argv, cols=80, rows=25):
        self.encoding = "cp437"
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.Stream(self.screen)
        self.raw = bytearray()
        self.p = pexpect.spawn(argv[0], argv[1:], dimensions=(rows, cols))
        self.closed = False

    def wait(self, text, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.text() or text.encode("cp437") in self.raw:
                return
            if self.closed:
                break
            self.pump(0.1)
        raise AssertionError("the caller never saw %r:\n%s" % (text, self.text()))

    def exit_status(self, timeout=15):
        self.wait_closed(timeout)
        self.p.close()
        return self.p.exitstatus if self.p.exitstatus is not None else -self.p.signalstatus


class RawCaller(ScreenCaller):
    """The caller behind a connection whose telnet layer the BBS does: raw bytes, code page 437."""

    def __init__(self, sock):
        self.s = sock
        self.s.setblocking(False)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.raw = bytearray()
        self.closed = False
        answer_probes(self.screen, self.s.sendall)

    def pump(self, seconds=0.2):
        end = time.time() + seconds
        while time.time() < end and not self.closed:
            try:
                data = self.s.recv(65536)
            except BlockingIOError:
                time.sleep(0.02)
                continue
            except OSError:
                data = b""
            if not data:
                self.closed = True
                break
            self.raw.extend(data)
            self.stream.feed(data.decode("cp437"))

    wait = PtyCaller.wait

    def send(self, keys, settle=0.15):
        self.s.setblocking(True)
        self.s.sendall(keys.encode("cp437"))
        self.s.setblocking(False)
        self.pump(settle)


def search(c, criteria="chess"):
    c.decline_resume(20)
    c.send(criteria + "\r")
    c.wait("Search netted")
    c.pump(0.3)


def leave(c):
    c.send("\x03")
    c.wait(QUESTION)
    c.send("y")


def wait_exit(proc, timeout=15):
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise AssertionError("the door did not end within %d s" % timeout)


def group_stdio(bbs):
    # A guest (level 10) on node 4: its folder starts empty whatever the last guest left.
    stale = os.path.join(bbs.work, "GUEST", "N4", "left-over.txt")
    os.makedirs(os.path.dirname(stale))
    open(stale, "w").write("the last guest's\n")
    guest = PtyCaller(bbs.command(bbs.drop("DOOR32.SYS", door32(4, 10, record=1, alias="guest"))))
    try:
        search(guest)
        assert "chess88.zip" in guest.text(), guest.text()
        assert not os.path.exists(stale), "the guest's folder was not emptied"
        assert bbs.node_held(4)

        # A sysop (level 100) on node 3, started while the guest's door runs: the guest is in
        # its online list. The drop file is written in lower case, as some BBSs do, and named
        # in upper case.
        path = bbs.drop("door32.sys", door32(3, 100, record=1, name="Sam Sysop", alias="sysop"))
        script = "%s; echo \"door exit $?\"; stty -a" % " ".join(
            bbs.command(path.replace("door32.sys", "DOOR32.SYS")))
        sysop = PtyCaller(["/bin/sh", "-c", script])
        search(sysop)
        assert re.search(r"the use starts with the online list of 1: id \d+ \(user 1, node 4\)",
                         bbs.log()), bbs.log()
        assert "chess88.zip" in sysop.text() and "The search is done." in sysop.text(), sysop.text()
        assert os.path.isdir(os.path.join(bbs.work, "1")), "no work folder by record number"
        # The pty's new window size (SIGWINCH) redraws the results at once.
        sysop.screen.resize(30, 100)
        sysop.p.setwinsize(30, 100)
        end = time.time() + 10
        while time.time() < end and len(sysop.text().split("\n")[0]) != 100:
            sysop.pump(0.1)
        top = sysop.text().split("\n")[0]
        assert len(top) == 100 and top.endswith("\u2557"), sysop.text()
        leave(sysop)
        sysop.wait("Back to the BBS.")
        sysop.wait("door exit 0")
        # The terminal is cooked again for the BBS.
        sysop.wait("speed")
        sysop.pump(0.5)
        mode = bytes(sysop.raw).decode("cp437")
        assert re.search(r"(?<!-)icanon", mode) and re.search(r"(?<![-\w])echo ", mode), mode
        door_bytes = bytes(sysop.raw[:bytes(sysop.raw).find(b"door exit")])
        no_bare_lf(door_bytes)

        # SIGHUP is the guest's hang-up: the use ends through PLUGDESTROY, the door exits.
        os.kill(guest.p.pid, signal.SIGHUP)
        status = guest.exit_status()
        assert status == 1, status
        assert "the caller's connection dropped" in bbs.log(), bbs.log()
        assert not bbs.node_held(4)
    finally:
        for c in (guest,) + ((sysop,) if "sysop" in locals() else ()):
            if not c.closed:
                c.p.terminate(force=True)


def socket_door(bbs, drop_data_for):
    """The door on one end of a socket pair, named on DOOR32.SYS line 2; the other end is the
    caller's telnet client."""
    ours, theirs = socket.socketpair()
    drop = bbs.drop("DOOR32.SYS", drop_data_for(theirs.fileno()))
    err = open(os.path.join(bbs.dir, "stderr-%d.txt" % bbs.count), "wb")
    proc = subprocess.Popen(bbs.command(drop), pass_fds=(theirs.fileno(),), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=err)
    c = TelnetCaller(sock=ours)
    answer_probes(c.screen, lambda b: c.s.sendall(b))
    return proc, c, theirs, err


def group_socket(bbs):
    before = bbs.download_count("chess88.zip")
    proc, c, theirs, err = socket_door(bbs, lambda fd: door32(2, 50, handle=fd))
    search(c, "chess88")
    c.send("\x1b[B")  # the first result selected
    c.focus_on("[DL Queue]")
    c.send(" ")
    c.wait("1 file in the download queue")
    c.focus_on("[ OK ]")
    c.send(" ")
    c.wait("Start the download now?")
    c.send("\r")
    c.wait("Your downloads: 1 file")
    got = os.path.join(bbs.dir, "received")
    os.makedirs(got)
    assert c.receive(got) == 0, open(os.path.join(bbs.dir, "rz.err"), "rb").read()
    assert c.binary_seen, "the transfer ran without BINARY both ways"
    c.wait("1 of 1 file arrived.")
    c.wait("Back to the BBS.")
    assert wait_exit(proc) == 0, open(err.name).read()
    src = open(os.path.join(bbs.dir, "bbs", "files", "games", "chess88.zip"), "rb").read()
    assert open(os.path.join(got, "chess88.zip"), "rb").read() == src
    assert bbs.download_count("chess88.zip") == before + 1
    # The door ended its use, not the BBS's connection: the BBS goes on with the caller.
    theirs.sendall(b"BBS main menu\r\n")
    c.wait("BBS main menu")
    theirs.close()
    c.close()

    # A hang-up: the caller's connection closes during the use.
    proc, c, theirs, err = socket_door(bbs, lambda fd: door32(2, 50, handle=fd))
    search(c)
    theirs.close()
    c.close()
    assert wait_exit(proc) == 1
    text = open(err.name).read()
    assert "plughost door: node 2: the caller's connection dropped" in text, text


def connect_door(bbs, data, *extra, resized=False):
    """With `resized`, the door's connection is still being made when a SIGWINCH comes: the
    test's own connections fill the port's backlog until the signal has been sent."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", free_port()))
    listener.listen(0 if resized else 1)
    listener.settimeout(10)
    port = listener.getsockname()[1]
    fillers = []
    if resized:
        for _ in range(2):
            fillers.append(socket.socket())
            fillers[-1].setblocking(False)
            fillers[-1].connect_ex(("127.0.0.1", port))
        time.sleep(0.2)
    err = open(os.path.join(bbs.dir, "stderr-%d.txt" % (bbs.count + 1)), "wb")
    drop = bbs.drop("DOOR.SYS", data)
    proc = subprocess.Popen(bbs.command(drop, "--connect", "127.0.0.1:%d" % port, *extra),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
    if resized:
        time.sleep(0.5)
        proc.send_signal(signal.SIGWINCH)
        time.sleep(0.3)
        assert proc.poll() is None, open(err.name).read()
    ours = {f.getsockname() for f in fillers}
    while True:
        conn, peer = listener.accept()
        if peer not in ours:
            break
        conn.close()
    for f in fillers:
        f.close()
    listener.close()
    return proc, RawCaller(conn), err


def group_connect(bbs):
    # 20 seconds left: the warning at once, the end when they are up.
    proc, c, err = connect_door(bbs, door_sys(5, 95, seconds=20))
    c.wait("search criteria")
    c.wait("Your time is nearly up")
    start = time.time()
    search(c)
    c.wait("Your time is up.", timeout=30)
    assert time.time() - start < 25
    assert wait_exit(proc) == 1
    assert "node 5: the caller's time ran out" in open(err.name).read()
    no_bare_lf(c.raw)

    # A raw channel carries no downloads unless [door] says it is binary-clean: the caller is
    # told so when the use starts and after it, and the queue is kept.
    proc, c, err = connect_door(bbs, door_sys(5, 95))
    c.wait("Downloads are not offered through this BBS's door connection.")
    search(c, "chess88")
    c.send("\x1b[B")
    c.focus_on("[DL Queue]")
    c.send(" ")
    c.wait("1 file in the download queue")
    c.focus_on("[ OK ]")
    c.send(" ")
    c.wait("Start the download now?")
    c.send("\r")
    c.wait("The file not sent stays in your download queue for your next call.")
    assert wait_exit(proc) == 0
    queue = open(os.path.join(bbs.work, "31", "lfqueue.tmp"), "rb").read()
    assert len(queue) == 4, queue

    # Plain text only (NG): one screen that says why, and the door ends.
    proc, c, err = connect_door(bbs, door_sys(5, 95, graphics="NG"))
    c.wait("needs an ANSI terminal")
    assert "\x1b[" not in bytes(c.raw).decode("cp437"), bytes(c.raw)
    c.send("x")
    assert wait_exit(proc) == 1
    assert "plain text only" in open(err.name).read()

    # A hang-up, on a connection that a window's resize came during the making of.
    proc, c, err = connect_door(bbs, door_sys(5, 95), resized=True)
    search(c)
    c.s.close()
    assert wait_exit(proc) == 1
    assert "the caller's connection dropped" in open(err.name).read()


def group_errors(bbs):
    read_end, write_end = os.pipe()
    short = door32(1, 50).split(b"\r\n")[:8]
    cases = [
        # drop file, extra arguments, the line on standard error
        ("DOOR32.SYS", b"\r\n".join(short) + b"\r\n", [],
         r"DOOR32.SYS:9: the file ends before the minutes left \(a DOOR32.SYS has 11 lines, this one 8\)"),
        ("DOOR32.SYS", door32(1, 50, emulation=7), [], r"DOOR32.SYS:10: expected the emulation"),
        ("DOOR.SYS", door_sys(1, 50, graphics="XX"), [], r"DOOR.SYS:20: expected the graphics mode"),
        ("DOOR32.SYS", door32(1, 50, comm=1, handle=3), [], r"DOOR32.SYS:1: the comm type is 1, a serial line"),
        ("DOOR32.SYS", door32(1, 50, handle=read_end), [],
         r"DOOR32.SYS:2: the descriptor %d is not a socket" % read_end),
        ("DOOR32.SYS", door32(1, 50, handle=200), [], r"DOOR32.SYS:2: the descriptor 200 is not open"),
        ("DOOR.SYS", door_sys(1, 50), ["--socket", "201"], r"--socket 201 is not open"),
        ("DOOR32.SYS", door32(1, 50), ["--connect", "127.0.0.1:%d" % free_port()],
         r"--connect 127\.0\.0\.1:\d+: cannot connect"),
    ]
    for name, data, extra, expected in cases:
        drop = bbs.drop(name, data)
        r = subprocess.run(bbs.command(drop, *extra), pass_fds=(read_end,), stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=20)
        assert r.returncode == 1, (name, expected, r.returncode, r.stderr)
        assert re.search(expected, r.stderr), (expected, r.stderr)
        assert r.stdout == "", r.stdout  # nothing reached the caller's channel
    # A --size that is no COLSxROWS is a usage error, never a crash.
    drop = bbs.drop("DOOR32.SYS", door32(1, 50))
    for size in ["80xx24", "80xX", "x24", "80x", "80x24x", "12345x24", "20x10"]:
        r = subprocess.run(bbs.command(drop, "--size", size), stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=20)
        assert r.returncode == 2 and "--size is COLSxROWS" in r.stderr, (size, r.returncode,
                                                                          r.stderr)
    r = subprocess.run(bbs.command(os.path.join(bbs.dir, "nosuch", "DOOR32.SYS")),
                       capture_output=True, text=True, timeout=20)
    assert r.returncode == 1 and "there is no such drop file" in r.stderr, r.stderr
    os.close(read_end)
    os.close(write_end)


def main():
    group, plughost, module, sample, hgd = sys.argv[1:6]
    if group == "socket" and not shutil.which("rz"):
        print("rz (lrzsz) is not installed; skipped")
        return 77
    bbs = Bbs(plughost, module, sample, hgd)
    try:
        globals()["group_" + group](bbs)
    finally:
        bbs.close()
    print("door %s: ok" % group)
    return 0


if __name__ == "__main__":
    sys.exit(main())
