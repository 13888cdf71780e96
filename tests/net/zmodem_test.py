"""Downloads through plughost serve, received by lrzsz's rz: a BBS of its own with a library of
awkward files, a telnet client of its own that hands the connection to rz in a pty (BINARY
answered, IAC undoubled from the server and doubled towards it), cancels, drops.
  zmodem_test.py GROUP PLUGHOST MODULE SAMPLE_DIR HGD SAMPLE_SOURCE_DB
GROUP: send (three files, then the empty and the large one beside a deleted one, the counts),
cancel (Ctrl-X five times in the second file, another caller goes on, the files not sent go
back into the queue), drop (the connection goes in the middle: sz ends, the node is free),
swap (files swapped for a link out of the area or for another file at every pause between
the check and the send: the caller gets the checked bytes or a refusal, never the other
file), noanswer (a terminal without ZMODEM: told which clients can, the files kept for the
next call, which checks them again), kermit (C-Kermit set up as the README says; skipped
without it), call (a whole call through the menu around the search, with a download). Every wait is bounded in time."""
import hashlib
import os
import pty
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import tty

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netclient import DO, DONT, IAC, SB, SE, WILL, WONT, ScreenCaller, Server, login_process  # noqa: E402

BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31
CAN = 0x18
LIBRARY = "ZMODEM Test Shelf"


# The library's files: name, id, bytes.
def awkward_files():
    ff = bytes([0xFF]) * 3000 + b"a\xff\xffb" + bytes([0xFF, IAC, 0xFA, 0xF0]) * 500 + b"\xff"
    crlf = (b"line\r\x00\r\n\r\r\n\x00\n\r" * 700) + b"\r"
    can = (bytes([CAN]) * 10 + b"x\x18\x18\x18\x18\x18\x18\x08\x08\x08" + bytes(range(256))) * 60
    big = random.Random(21).randbytes(10 * 1024 * 1024)  # every byte value, 0xFF and CAN among them
    return [("zmxff.bin", 60001, ff), ("zmxcrlf.txt", 60002, crlf), ("zmxcan.bin", 60003, can),
            ("zmxempty.txt", 60004, b""), ("zmxbig.bin", 60005, big), ("zmxgone.txt", 60006, b"soon gone\r\n")]


FILES = awkward_files()
BY_NAME = {name: (fid, data) for name, fid, data in FILES}


def prepare_bbs(hgd, source_db):
    """The sample's database sources with one more library, built into the server's copy."""
    def prepare(root):
        folder = os.path.join(root, "bbs", "files", "zmtest")
        os.makedirs(folder)
        listing = ["; the transfer test's library"]
        for name, fid, data in FILES:
            open(os.path.join(folder, name), "wb").write(data)
            listing += ["%-12s %9d  2024-05-01 12:00  zmtest file %s" % (name, len(data), name),
                        " | The long description of %s." % name, " @id=%d" % fid]
        db = os.path.join(root, "db")
        shutil.copytree(source_db, db)
        with open(os.path.join(db, "bbs.ini"), "a") as f:
            f.write("\n[library 70]\nconference = 1\nname = %s\npath = C:\\FILES\\ZMTEST\n"
                    "listing = zmtest.bbs\n" % LIBRARY)
        open(os.path.join(db, "zmtest.bbs"), "w").write("\n".join(listing) + "\n")
        data = os.path.join(root, "bbs", "DATA")
        shutil.rmtree(data)
        subprocess.run([hgd, "build", os.path.join(db, "bbs.ini"), data], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
    return prepare


class ResultsDialog:
    """The module's dialogs as a test caller drives them (a ScreenCaller with send and pump):
    the search for the library's files, picking and queueing them, leaving with the download."""

    def list_focused(self):
        return self.selected_row() is not None and self.screen.buffer[self.selected_row()][4].fg == "brown"

    def selected_row(self):
        for y in range(4, 20):
            if self.screen.buffer[y][4].bg == "blue" and self.screen.display[y][4:7] == "zmx":
                return y
        return None

    def pick(self, name):
        """Moves the results list's selection to the file called name."""
        for _ in range(8):
            if self.list_focused():
                break
            self.send("\t")
        for _ in range(12):
            at, row = self.find(name), self.selected_row()
            assert at, self.text()
            if row == at[1] and self.list_focused():
                return
            self.send("\x1b[B" if row is None or row < at[1] else "\x1b[A")
        raise AssertionError("could not select %s:\n%s" % (name, self.text()))

    def press(self, label):
        self.focus_on(label)
        self.send(" ")

    def search_files(self):
        """From the login (or the menu) to the results of the test library's files."""
        self.to_menu()
        self.send("s")
        self.decline_resume()
        self.send("zmx\r")
        self.wait("Search netted 6 matches")

    def queue_and_leave(self, names, queued=None, handed=None):
        for n, name in enumerate(names, 1):
            self.pick(name)
            self.press("[DL Queue]")
            self.wait("%d file%s in the download queue" % (n, "" if n == 1 else "s"))
        if queued:
            queued()
        self.press("[ OK ]")
        self.wait("Start the download now?")
        self.send("\r")  # Yes
        self.wait("Your downloads: %d file" % (len(names) if handed is None else handed))


class TelnetCaller(ResultsDialog, ScreenCaller):
    """A telnet client of its own over a socket: it answers the options (terminal type ansi,
    80 x 25, BINARY both ways when asked), shows the data through pyte in code page 437, and
    can hand the connection to rz."""

    def __init__(self, port=None, sock=None):
        # A connection of its own to the port, or a socket the test made (a door's channel).
        self.s = sock or socket.create_connection(("127.0.0.1", port), timeout=5)
        self.s.setblocking(False)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.data = bytearray()  # every data byte received outside a transfer
        self.state, self.cmd, self.sb = "data", 0, bytearray()
        self.cr = False
        self.local = {}   # our options (WILL), as last answered
        self.remote = {}  # the server's options (DO), as last answered
        self.closed = False
        self.raw_only = False  # the rest of a cancelled transfer is not drawn
        self.hold_binary = False  # True: the server's BINARY requests wait for release_binary
        self.held = []

    # --- the telnet side
    def _reply(self, *b):
        try:
            self.s.sendall(bytes(b))
        except OSError:
            self.closed = True

    def _option(self, cmd, opt):
        if opt == BINARY and cmd in (DO, WILL) and self.hold_binary:
            self.held.append(cmd)  # answered later: the server waits for it
            return
        if cmd == DO:
            ok = opt in (BINARY, SGA, TTYPE, NAWS)
            if self.local.get(opt) != ok:
                self.local[opt] = ok
                self._reply(IAC, WILL if ok else WONT, opt)
                if ok and opt == NAWS:
                    self._reply(IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE)
        elif cmd == DONT:
            if self.local.get(opt) is not False:
                self.local[opt] = False
                self._reply(IAC, WONT, opt)
        elif cmd == WILL:
            ok = opt in (BINARY, ECHO, SGA)
            if self.remote.get(opt) != ok:
                self.remote[opt] = ok
                self._reply(IAC, DO if ok else DONT, opt)
        elif cmd == WONT:
            if self.remote.get(opt) is not False:
                self.remote[opt] = False
                self._reply(IAC, DONT, opt)

    def release_binary(self):
        """Answers the BINARY requests held back."""
        self.hold_binary = False
        held, self.held = self.held, []
        for cmd in held:
            self._option(cmd, BINARY)

    def binary(self):
        return bool(self.local.get(BINARY)) and bool(self.remote.get(BINARY))

    def parse(self, raw):
        """The data bytes of raw, the commands answered (state kept between calls)."""
        out = bytearray()
        i, n = 0, len(raw)
        while i < n:
            if self.state == "data":
                j = raw.find(b"\xff", i)
                chunk = raw[i:j if j >= 0 else n]
                if not self.remote.get(BINARY):
                    chunk = chunk.replace(b"\r\x00", b"\r")  # CR NUL outside BINARY is a CR
                out += chunk
                if j < 0:
                    break
                i, self.state = j + 1, "iac"
                continue
            b = raw[i]
            i += 1
            if self.state == "iac":
                if b == IAC:
                    out.append(IAC)
                    self.state = "data"
                elif b in (DO, DONT, WILL, WONT):
                    self.cmd, self.state = b, "opt"
                elif b == SB:
                    self.sb.clear()
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "opt":
                self._option(self.cmd, b)
                self.state = "data"
            elif self.state == "sb":
                self.state = "sbiac" if b == IAC else "sb"
                if b != IAC:
                    self.sb.append(b)
            elif self.state == "sbiac":
                if b == SE:
                    if bytes(self.sb[:2]) == bytes([TTYPE, 1]):
                        self._reply(IAC, SB, TTYPE, 0, *b"ansi", IAC, SE)
                    self.state = "data"
                else:
                    self.sb.append(b)
                    self.state = "sb"
        return bytes(out)

    def _recv(self):
        try:
            d = self.s.recv(262144)
        except BlockingIOError:
            return b""
        except OSError:
            d = b""
        if not d:
            self.closed = True
        return d

    # --- the screen side
    def pump(self, seconds=0.2):
        end = time.time() + seconds
        while time.time() < end and not self.closed:
            select.select([self.s], [], [], 0.05)
            data = self.parse(self._recv())
            if data:
                self.data += data
                if not self.raw_only:
                    self.stream.feed(data.decode("cp437"))

    def wait(self, text, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.text() or text.encode("cp437") in self.data:
                return
            if self.closed:
                break
            self.pump(0.1)
        raise AssertionError("the caller never saw %r:\n%s\n%r" % (text, self.text(), bytes(self.data[-600:])))

    def send(self, keys, settle=0.15):
        data = keys.encode("cp437") if isinstance(keys, str) else bytes(keys)
        self.s.setblocking(True)
        self.s.sendall(data.replace(b"\xff", b"\xff\xff"))
        self.s.setblocking(False)
        self.pump(settle)

    def close(self):
        self.closed = True
        self.s.close()

    def login_and_search(self, user="ann", password="baker"):
        self.wait("User name:")
        self.send(user + "\r")
        self.wait("Password:")
        self.send(password + "\r")
        self.search_files()

    # --- the transfer: rz in a pty of its own, relayed to and from the connection
    def receive(self, folder, act=None, timeout=60):
        """Waits for the announcement, then runs rz in folder until it ends. act(bytes relayed
        to rz) may return "cancel" (five CAN bytes to the server, rz stopped) or "drop" (the
        connection closed). Returns rz's exit status (None when stopped)."""
        self.wait("five times cancels.", timeout=20)
        marker = b"five times cancels.\r\n"
        at = bytes(self.data).find(marker) + len(marker)
        pending = bytearray(self.data[at:])  # data already received past the announcement
        del self.data[at:]
        master, slave = pty.openpty()
        tty.setraw(slave)
        err = open(os.path.join(folder, "..", "rz.err"), "wb")
        rz = subprocess.Popen(["rz", "-b", "-y"], cwd=folder, stdin=slave, stdout=slave, stderr=err,
                              start_new_session=True)
        os.close(slave)
        os.set_blocking(master, False)
        relayed, end, closed_at = 0, time.time() + timeout, None
        self.binary_seen = False
        try:
            while time.time() < end:
                watch = [master] if self.closed else [self.s, master]
                r, w, _ = select.select(watch, [master] if pending else [], [], 0.05)
                if self.s in r:
                    pending += self.parse(self._recv())
                if self.closed:
                    # The server is done: rz still gets what came, then has 10 s to end.
                    closed_at = closed_at or time.time()
                    if time.time() - closed_at > 10:
                        break
                if rz.poll() is not None:
                    break  # what comes now is for the screen again
                self.binary_seen |= self.binary() and relayed > 0
                if pending:
                    try:
                        n = os.write(master, pending[:65536])
                        relayed += n
                        del pending[:n]
                    except (BlockingIOError, OSError):
                        pass
                if master in r:
                    try:
                        out = os.read(master, 65536)
                    except OSError:
                        out = b""
                    if out and not self.closed:
                        self.s.setblocking(True)
                        try:
                            self.s.sendall(out.replace(b"\xff", b"\xff\xff"))
                        except OSError:
                            self.closed = True
                        self.s.setblocking(False)
                what = act(relayed) if act else None
                if what == "cancel":
                    self.s.setblocking(True)
                    self.s.sendall(bytes([CAN]) * 5)
                    self.s.setblocking(False)
                    os.killpg(rz.pid, signal.SIGTERM)
                    rz.wait(10)
                    self.raw_only = True
                    return None
                if what == "drop":
                    self.close()
                    os.killpg(rz.pid, signal.SIGKILL)
                    rz.wait(10)
                    return None
            else:
                raise AssertionError("rz did not end within %d s" % timeout)
            return rz.wait(10)
        finally:
            if rz.poll() is None:
                os.killpg(rz.pid, signal.SIGKILL)
                rz.wait(10)
            os.close(master)
            err.close()
            # What came after rz's end is text again.
            self.data += pending


def receive_whole(c, work, name, act=None):
    """rz receives what the server sends into a new folder work/name, and ends well there."""
    got = os.path.join(work, name)
    os.makedirs(got)
    assert c.receive(got, act=act) == 0, open(os.path.join(work, "rz.err"), "rb").read()
    return got


def sha(data):
    return hashlib.sha256(data).hexdigest()


def counts(server, hgd):
    """downloadCount of every file of the test's library, by id, as hgd dump shows it."""
    out = subprocess.run([hgd, "dump", os.path.join(server.dir, "bbs", "DATA")], capture_output=True,
                         text=True, timeout=30, check=True).stdout
    return {int(i): int(n) for i, n in re.findall(r"fileId (6000\d), libraryId 70, downloadCount (\d+)", out)}


def check_received(folder, names):
    for name in names:
        path = os.path.join(folder, name)
        assert os.path.isfile(path), "%s did not arrive: %s" % (name, os.listdir(folder))
        assert sha(open(path, "rb").read()) == sha(BY_NAME[name][1]), "%s differs from its source" % name


def summary(c):
    return bytes(c.data).decode("cp437")


def queue_ids(server):
    """The ids in ann's queue file, in order; None when there is none."""
    path = os.path.join(server.dir, "bbs", "WORK", "ANN", "lfqueue.tmp")
    if not os.path.exists(path):
        return None
    data = open(path, "rb").read()
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data) - 3, 4)]


def check_caller_words(server, c):
    """What the caller read after the use: names and plain words in lines that fit 80
    columns, no file ids, no paths of the host."""
    text = summary(c)
    after = text[text.rfind("Your downloads:"):]
    after = after[:after.find("Press a key to return to the menu.")]
    for line in after.split("\r\n"):
        assert len(line) < 80, "a line wraps at 80 columns: %r" % line
    for fid in BY_NAME.values():
        assert str(fid[0]) not in after, "the caller read file id %d:\n%s" % (fid[0], after)
    assert server.dir not in after and "\\" not in after, after


def group_send(server, hgd, work):
    # Three awkward files: 0xFF runs, CR NUL and CR LF, CAN bytes.
    first = ["zmxff.bin", "zmxcrlf.txt", "zmxcan.bin"]
    c = TelnetCaller(server.port)
    c.login_and_search()
    c.queue_and_leave(first)
    got = receive_whole(c, work, "one")
    assert c.binary_seen, "the transfer ran without BINARY both ways"
    c.wait("3 of 3 files arrived.")
    c.goodbye()
    check_received(got, first)
    assert sorted(os.listdir(got)) == sorted(first)
    for name in first:
        assert summary(c).count("%s: arrived." % name) == 1, summary(c)
    server.wait_log("transfer: user ann, node 1, file 60001 zmxff.bin, %d bytes" % len(BY_NAME["zmxff.bin"][1]))
    assert counts(server, hgd) == {60001: 1, 60002: 1, 60003: 1, 60004: 0, 60005: 0, 60006: 0}
    check_caller_words(server, c)
    assert "Sending 3 files, 31 KB, with ZMODEM.\r\nStart your download now" in summary(c), summary(c)
    assert queue_ids(server) is None, "files that arrived went back into the queue"

    # The empty and the large file beside one deleted after it was queued.
    second = ["zmxempty.txt", "zmxbig.bin", "zmxgone.txt"]
    gone = os.path.join(server.dir, "bbs", "files", "zmtest", "zmxgone.txt")
    c = TelnetCaller(server.port)
    c.login_and_search()
    # The host checks each file as it is handed over: the deleted one is refused there.
    c.queue_and_leave(second, queued=lambda: os.remove(gone), handed=2)
    server.wait_log("download refused: file 60006")
    got = receive_whole(c, work, "two")
    c.wait("2 of 2 files arrived.")
    c.goodbye()
    check_received(got, second[:2])
    assert sorted(os.listdir(got)) == sorted(second[:2])
    # The refused one is named to the caller, in words, and not queued again.
    assert "zmxgone.txt is not available at the moment." in summary(c), summary(c)
    assert "Sending 2 files, 10.0 MB, with ZMODEM." in summary(c), summary(c)
    check_caller_words(server, c)
    assert queue_ids(server) is None
    assert counts(server, hgd) == {60001: 1, 60002: 1, 60003: 1, 60004: 1, 60005: 1, 60006: 0}

    # A third use: the full description shows the new count.
    c = TelnetCaller(server.port)
    c.login_and_search()
    c.pick("zmxbig.bin")
    c.press("[Full Desc]")
    c.wait("The long description of zmxbig.bin.")
    assert re.search(r"Downloads:\s+1\b", c.text()), c.text()
    c.close()
    check = subprocess.run([hgd, "check", os.path.join(server.dir, "bbs", "DATA")], capture_output=True,
                           text=True, timeout=30)
    assert check.returncode == 0, check.stdout + check.stderr


def group_cancel(server, hgd, work):
    other = TelnetCaller(server.port)
    other.login_and_search("sysop", "sysop")
    c = TelnetCaller(server.port)
    c.login_and_search()
    names = ["zmxff.bin", "zmxbig.bin", "zmxcrlf.txt"]
    c.queue_and_leave(names)
    got = os.path.join(work, "got")
    os.makedirs(got)
    # Ctrl-X five times once 2 MB of the 10 MB file went to rz.
    start = len(BY_NAME["zmxff.bin"][1]) + 2 * 1024 * 1024
    assert c.receive(got, act=lambda relayed: "cancel" if relayed > start else None) is None
    c.wait("1 of 3 files arrived (the transfer was cancelled).")
    c.wait("Press a key to return to the menu.")
    c.raw_only = False  # the menu is drawn whole on a screen of its own
    c.screen.reset()
    c.send(" ")
    c.goodbye()
    check_received(got, names[:1])
    for name in names[1:]:
        assert summary(c).count("%s: not sent." % name) == 1, summary(c)
    assert counts(server, hgd) == {60001: 1, 60002: 0, 60003: 0, 60004: 0, 60005: 0, 60006: 0}
    # The two not sent are back in the queue for the next call.
    server.wait_log("node 2: downloads back in the queue: 60005 60002 (2 added)")
    assert queue_ids(server) == [60005, 60002], queue_ids(server)
    # The server and the other caller go on.
    assert server.proc.poll() is None
    other.pick("zmxcan.bin")
    other.press("[DL Queue]")
    other.wait("1 file in the download queue")
    other.close()


def group_noanswer(server, hgd, work):
    # A terminal without ZMODEM (the README's telnet): it shows sz's header and answers nothing.
    c = TelnetCaller(server.port)
    c.login_and_search()
    c.queue_and_leave(["zmxff.bin", "zmxgone.txt"])
    c.wait("five times cancels.")
    started = time.time()
    c.wait("Your terminal did not start the download.", 20)
    assert time.time() - started < 15, "the caller waited %.0f s" % (time.time() - started)
    c.wait("  set protocol zmodem {} {} {sz %s} {sz -a %s} {rz} {rz}\r\n  set terminal autodownload on\r\n")
    c.wait("The 2 files not sent stay in your download queue.")
    c.goodbye()
    check_caller_words(server, c)
    assert queue_ids(server) == [60001, 60006], queue_ids(server)
    assert counts(server, hgd)[60001] == 0
    server.wait_log("node 1: the call ended")

    # The next call offers them again; they pass the hand-over's check again: the one deleted
    # since is refused and named, the other is sent.
    os.remove(os.path.join(server.dir, "bbs", "files", "zmtest", "zmxgone.txt"))
    c = TelnetCaller(server.port)
    c.login_and_search()
    c.press("[ OK ]")
    c.wait("You have files waiting in a download queue.")
    c.send("\r")  # Yes
    c.wait("zmxgone.txt is not available at the moment.")
    c.wait("Your downloads: 1 file")
    got = receive_whole(c, work, "again")
    c.wait("1 of 1 file arrived.")
    c.goodbye()
    check_received(got, ["zmxff.bin"])
    assert queue_ids(server) is None, queue_ids(server)


def group_kermit(server, hgd, work):
    """C-Kermit set up as the README says, its telnet client in a pty read through pyte: its
    autodownload starts lrzsz's rz on sz's first header, and the file arrives."""
    if not shutil.which("kermit"):
        print("skipped: C-Kermit is not installed (apt-get install ckermit)")
        raise SystemExit(77)
    import pexpect
    got = os.path.join(work, "got")
    os.makedirs(got)
    screen = pyte.Screen(80, 25)
    stream = pyte.Stream(screen)
    k = pexpect.spawn("kermit", ["-Y"], cwd=got, dimensions=(25, 80), env=dict(os.environ, TERM="ansi"),
                      timeout=20)

    def wait(text, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            if text in "\n".join(screen.display):
                return
            try:
                stream.feed(k.read_nonblocking(65536, timeout=0.1).decode("cp437", errors="replace"))
            except pexpect.TIMEOUT:
                pass
        raise AssertionError("C-Kermit never showed %r:\n%s" % (text, "\n".join(screen.display)))

    def send(keys):
        k.send(keys)
        time.sleep(0.3)

    try:
        for command in ("set protocol zmodem {} {} {sz %s} {sz -a %s} {rz} {rz}",
                        "set terminal autodownload on", "set telnet terminal-type ansi",
                        "telnet 127.0.0.1 %d" % server.port):
            k.expect(rb"C-Kermit>")
            k.sendline(command)
        wait("User name:")
        send("ann\r")
        wait("Password:")
        send("baker\r")
        wait("any key: continue")  # the message of the day, then the menu
        send(" ")
        wait("S N W D G")
        send("s")
        wait("search criteria")
        send("zmx\r")
        wait("Search netted 6 matches")
        send("\x1b[B")  # zmxff.bin, then Tab Tab to DL Queue
        send("\t")
        send("\t")
        send(" ")
        wait("There is 1 file in the download queue.")
        send("\x1b")
        wait("Do you want to leave the file search?")
        send("y")
        wait("Start the download now?")
        send("\r")
        wait("1 of 1 file arrived.", 60)
    finally:
        k.terminate(force=True)
    check_received(got, ["zmxff.bin"])
    assert counts(server, hgd)[60001] == 1


def group_call(server, hgd, work):
    # A whole call through the menu: the login, the message of the day, the files new since
    # the last call, two searches, who is online with a second caller on and after it left, a
    # download, what was sent, goodbye; the call's start is the next call's last call.
    folder = os.path.join(server.dir, "bbs", "WORK", "ANN")
    os.makedirs(folder)
    stamp = os.path.join(folder, "lastcall.txt")
    open(stamp, "w").write("2024-04-01 00:00\n")  # before the test library's files (2024-05-01)
    started = time.strftime("%Y-%m-%d %H:%M")
    c = TelnetCaller(server.port)
    c.wait("User name:")
    c.send("ann\r")
    c.wait("Password:")
    c.send("baker\r")
    c.wait("any key: continue")
    assert "Harbour Light BBS" in c.text() and "Welcome aboard the Harbour Light BBS" in c.text(), c.text()
    c.send(" ")
    c.wait("Welcome, Ann Baker. You are on node 1.")
    assert "nobody else on" in c.text() and "0 queued, 0 sent" in c.text(), c.text()
    assert "N  New files since your last call" in c.text() and "since 2024-04-01" in c.text(), c.text()
    c.send("n")
    c.wait("uploaded since your last call on 2024-04-01 00:00:")
    assert re.search(r"2024-05-01  zmxff\.bin +5 KB  zmtest file zmxff\.bin", c.text()), c.text()
    assert "chess" not in c.text(), c.text()  # the sample's own files are older
    c.send(" ")
    c.wait("Welcome, Ann Baker. You are on node 1.")
    # The first search; meanwhile a second caller logs in, which the module is told of.
    c.send("s")
    c.wait("search criteria")
    other = TelnetCaller(server.port)
    other.login_and_search("sysop", "sysop")
    server.wait_log("node 1: PLUGBROADCAST(arrival of id 2 (user 1, node 2)) -> 1")
    c.send("chess\r")
    c.wait("Search netted 2 matches")
    c.press("[ OK ]")  # nothing queued: the search ends, back to the menu
    c.wait("1 other on")
    c.send("w")
    c.wait("Who is online")
    assert re.search(r"\b2  Sam Sysop\b", c.text()), c.text()
    c.send(" ")
    # The second search, with a download.
    c.send("s")
    c.wait("Resume previous search?")
    c.press("[ No ]")
    c.wait("search criteria")
    c.send("zmx\r")
    c.wait("Search netted 6 matches")
    c.queue_and_leave(["zmxff.bin"])
    got = receive_whole(c, work, "call")
    c.wait("1 of 1 file arrived.")
    check_received(got, ["zmxff.bin"])
    c.wait("Press a key to return to the menu.")
    c.send(" ")
    c.wait("0 queued, 1 sent")
    c.send("d")
    c.wait("Sent this call: 1 file, 5 KB")
    assert "Your download queue is empty." in c.text() and "zmxff.bin" in c.text(), c.text()
    c.send(" ")
    # The other caller leaves while this one is in the menu: the menu's own list follows.
    other.send("\x03\x03")
    other.goodbye()
    server.wait_log("node 1: the menu takes the departure of id 2")
    c.send("w")
    c.wait("Nobody else is online just now.")
    c.send(" ")
    c.send("g")
    c.wait("Do you want to hang up?")
    c.send("y")
    c.wait("Thank you for calling Harbour Light BBS.")
    c.wait("Goodbye.")
    c.wait_closed()
    server.wait_log("node 1: the caller hangs up")
    assert server.log().count("node 1: the use ended through PLUGDESTROY") == 2, server.log()
    # The stamp is written as the call ends: the minute it began.
    server.wait_log("node 1: the call ended")
    written = open(stamp).read()
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d\n", written), written
    assert started <= written[:16] <= time.strftime("%Y-%m-%d %H:%M"), (started, written)


def sz_children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open("/proc/%s/stat" % entry).read()
            except OSError:
                continue
            name, rest = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()
            if name == "sz" and int(rest[1]) == pid:
                found.append(int(entry))
    return found


def group_drop(server, hgd, work):
    c = TelnetCaller(server.port)
    c.login_and_search()
    c.queue_and_leave(["zmxbig.bin", "zmxff.bin", "zmxcan.bin"])
    caller = login_process(server.log(), 1)
    got = os.path.join(work, "got")
    os.makedirs(got)
    senders = []

    def drop(relayed):
        if relayed < 1024 * 1024:
            return None
        senders.extend(sz_children(caller))
        return "drop"
    assert c.receive(got, act=drop) is None
    assert senders, "no sz ran under the caller's process %d" % caller
    end = time.time() + 10
    while time.time() < end and any(os.path.exists("/proc/%d" % p) for p in senders):
        time.sleep(0.1)
    assert not any(os.path.exists("/proc/%d" % p) for p in senders), "sz is still running"
    assert not sz_children(caller)
    server.wait_log("node 1: the call ended", 10)
    assert counts(server, hgd)[60005] == 0
    # The node is free: a new login gets it.
    before = server.log().count("node 1: login id")
    again = TelnetCaller(server.port)
    again.login_and_search()
    server.wait_log("node 1: login id", count=before + 1)
    again.close()


def group_swap(server, hgd, work):
    area = os.path.join(server.dir, "bbs", "files", "zmtest")
    secret = os.path.join(server.dir, "secret.txt")
    open(secret, "wb").write(b"the secret of the server\r\n")

    def to_link(name):
        os.remove(os.path.join(area, name))
        os.symlink(secret, os.path.join(area, name))

    def to_other(name):
        other = os.path.join(area, name + ".new")
        open(other, "wb").write(b"another file in its place\r\n")
        os.rename(other, os.path.join(area, name))

    # At the prompt, after the queue was made and before the hand-over: the gate checks the
    # file as it is then, and refuses the link.
    c = TelnetCaller(server.port)
    c.login_and_search()
    c.queue_and_leave(["zmxbig.bin", "zmxempty.txt"], queued=lambda: to_link("zmxbig.bin"), handed=1)
    server.wait_log("download refused: file 60005")
    got = receive_whole(c, work, "prompt")
    c.wait("1 of 1 file arrived.")
    c.goodbye()
    assert sorted(os.listdir(got)) == ["zmxempty.txt"], os.listdir(got)

    # While the client holds back its answer to BINARY, and between the files of a batch:
    # the files handed over were opened before, so the checked bytes go out.
    first = ["zmxff.bin", "zmxcrlf.txt", "zmxcan.bin"]
    c = TelnetCaller(server.port)
    c.hold_binary = True  # every answer to BINARY held back until the transfer has begun
    c.login_and_search()
    c.queue_and_leave(first)
    swapped = []

    def between(relayed):
        if not swapped:
            # The announcement came and the server waits for the BINARY answers: swap now.
            assert c.held, "the server asked for no BINARY"
            swapped.append("held")
            to_link("zmxff.bin")
            to_other("zmxcrlf.txt")
            c.release_binary()
        elif relayed > 0 and len(swapped) == 1:
            swapped.append("between")
            to_link("zmxcan.bin")  # the third file, while the first is on its way

    got = receive_whole(c, work, "held", act=between)
    c.wait("3 of 3 files arrived.")
    c.goodbye()
    assert swapped == ["held", "between"], swapped
    assert c.binary_seen, "the transfer ran without BINARY both ways"
    assert os.path.islink(os.path.join(area, "zmxff.bin"))
    check_received(got, first)  # the bytes checked, not the link's or the other file's
    for name in first:
        assert b"secret" not in open(os.path.join(got, name), "rb").read()
        server.wait_log("file %d %s, %d bytes" % (BY_NAME[name][0], name, len(BY_NAME[name][1])))
    assert counts(server, hgd)[60001] == 1


def main():
    group, plughost, module, sample, hgd, source_db = sys.argv[1:7]
    if not shutil.which("rz") or not shutil.which("sz"):
        print("skipped: lrzsz is not installed (apt-get install lrzsz)")
        return 77
    work = tempfile.mkdtemp(prefix="lorvexf-zmodem-")
    server = Server(plughost, module, sample, prepare=prepare_bbs(hgd, source_db))
    try:
        globals()["group_" + group](server, hgd, work)
    except BaseException:
        print("server log:\n" + server.log())
        raise
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    print("ok: " + group)
    return 0


if __name__ == "__main__":
    sys.exit(main())
