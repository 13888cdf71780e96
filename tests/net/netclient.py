"""Test helpers for plughost serve: a server on a fresh copy of the sample BBS, callers that
are real telnet or OpenSSH clients (inetutils telnet, ssh, in an 80 x 25 pty, driven by pexpect)
whose screen is read through a terminal emulator (pyte), and raw-socket callers for the telnet
corner cases. Every wait is bounded in time."""
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import pexpect
import pyte

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
MENU = "S N W D G, or arrows"  # the key hints of the call's menu
RAW_MENU = b"choose"  # a word of them that the screen's bytes hold whole (blanks are skipped)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, plughost, module, sample, nodes="1-8", idle=300, extra="", prepare=None,
                 settings="", ssh=False):
        self.dir = tempfile.mkdtemp(prefix="lorvexf-serve-")
        for part in ("plughost.ini", "etc", "bbs", "cdrom"):
            src = os.path.join(sample, part)
            (shutil.copytree if os.path.isdir(src) else shutil.copy)(src, os.path.join(self.dir, part))
        shutil.rmtree(os.path.join(self.dir, "bbs", "WORK"), ignore_errors=True)
        self.config = os.path.join(self.dir, "plughost.ini")
        text = open(self.config).read()
        text = text.replace("nodes = 1-8", "nodes = " + nodes).replace("idle = 300", "idle = %d" % idle)
        if "login slots" not in settings:
            # Tests start many callers from 127.0.0.1 at once; the bounds have tests of their own.
            settings = "login slots = 256\nlogin slots per address = 256\n" + settings
        text = text.replace("[server]\n", "[server]\n" + settings)  # more of [server] for a test
        text += extra  # more sections (users) for a test
        open(self.config, "w").write(text)
        if prepare:
            prepare(self.dir)  # the test's own additions to the BBS, before the server starts
        self.port = free_port()
        self.ssh_port = free_port() if ssh else None
        self.log_path = os.path.join(self.dir, "serve.log")
        self.stderr = open(os.path.join(self.dir, "stderr.txt"), "wb")
        command = [plughost, "serve", module, "--config", self.config, "--listen", "127.0.0.1:%d" % self.port]
        if ssh:
            command += ["--ssh", "127.0.0.1:%d" % self.ssh_port]
        self.proc = subprocess.Popen(command, stderr=self.stderr, stdin=subprocess.DEVNULL)
        # The first start makes the host keys (an RSA key takes a moment).
        self.wait_log("listening on", 30 if ssh else 10)
        if ssh:
            # The callers' known hosts: the server's own public keys, so that StrictHostKeyChecking
            # proves the client talks to this server.
            self.known_hosts = os.path.join(self.dir, "known_hosts")
            with open(self.known_hosts, "w") as f:
                for name in ("ssh_host_ed25519_key.pub", "ssh_host_rsa_key.pub"):
                    f.write("[127.0.0.1]:%d %s" % (self.ssh_port, open(os.path.join(self.dir, name)).read()))

    def log(self):
        try:
            return open(self.log_path, encoding="utf-8", errors="replace").read()
        except FileNotFoundError:
            return ""

    def wait_log(self, text, timeout=10, count=1):
        end = time.time() + timeout
        while time.time() < end:
            if self.log().count(text) >= count:
                return True
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError("the server's log never showed %r (%d times):\n%s" % (text, count, self.log()))

    def stop(self, sig=signal.SIGTERM, timeout=20):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode

    def close(self):
        self.stop()
        self.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def login_process(log, node):
    """The process of the latest login on node (the server logs it when it gives the node)."""
    found = re.findall(r"node %d: login id \d+, user \d+ \(call \d+, process (\d+)\)" % node, log)
    return int(found[-1]) if found else None


def login_of(log, name):
    """(node, process) of the latest login of user name."""
    call = re.findall(r"call (\d+): login: user %s " % re.escape(name), log)[-1]
    m = re.search(r"node (\d+): login id \d+, user \d+ \(call %s, process (\d+)\)" % call, log)
    return int(m.group(1)), int(m.group(2))


def connect_process(log):
    """The process of the latest connection (the server logs it at the accept)."""
    return int(re.findall(r"a caller connected from [\d.]+ \(process (\d+)\)", log)[-1])


def folders_misspelt(bbs):
    """The sample with its library folders misspelt (bbs/files-misspelt, cdrom/share-misspelt),
    as a sysop's slip would leave them: the host refuses every file it lists as not on disk."""
    for folder in ("bbs/files", "cdrom/share"):
        os.rename(os.path.join(bbs, folder), os.path.join(bbs, folder + "-misspelt"))


class ScreenCaller:
    """What a caller reads off its pyte screen; a subclass has self.screen, self.closed,
    pump(seconds) and send(keys)."""

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen.display)

    def wait_closed(self, timeout=15):
        end = time.time() + timeout
        while time.time() < end and not self.closed:
            self.pump(0.1)
        assert self.closed, "the connection stayed open"

    def cell(self, x, y):
        return self.screen.buffer[y][x]

    def find(self, text):
        for y, line in enumerate(self.screen.display):
            x = line.find(text)
            if x >= 0:
                return x, y
        return None

    def to_menu(self, timeout=15):
        """Past the message of the day (or the lines after a use) to the call's menu."""
        end = time.time() + timeout
        while time.time() < end and not self.closed:
            t = self.text()
            if MENU in t and "Do you want to hang up?" not in t:
                return
            if "any key: continue" in t or "Press a key to return to the menu." in t:
                self.send(" ")
            self.pump(0.1)
        raise AssertionError("the menu never came:\n" + self.text())

    def to_search(self, timeout=15, until="search criteria"):
        """From the login (or the menu) into the file search: S in the menu."""
        self.to_menu(timeout)
        self.send("s")
        self.wait(until, timeout)

    def decline_resume(self, timeout=15):
        """Until the search dialog, No to the offer to resume the results of a use before."""
        end = time.time() + timeout
        while time.time() < end and "search criteria" not in self.text():
            if "Resume previous search?" in self.text():
                self.focus_on("[ No ]")
                self.send(" ")
            self.pump(0.1)
        self.wait("search criteria")

    def goodbye(self, timeout=15):
        """Back to the menu, G, yes to the question: the call ends."""
        self.to_menu(timeout)
        self.send("g")
        self.wait("Do you want to hang up?")
        self.send("y")
        self.wait("Goodbye.")
        self.wait_closed(timeout)

    def focus_on(self, label, tries=20):
        """Presses Tab until the button with label has the focus (yellow on red)."""
        for _ in range(tries):
            at = self.find(label)
            if at and self.cell(at[0] + 1, at[1]).bg == "red":
                return
            self.send("\t")
        raise AssertionError("the focus never reached %r:\n%s" % (label, self.text()))


class Caller(ScreenCaller):
    """inetutils telnet in a pty of 80 x 25; what it prints goes through pyte."""

    def __init__(self, port, term):
        self.encoding = "utf-8" if term.startswith("xterm") else "cp437"
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.raw = bytearray()
        env = dict(os.environ, TERM=term)
        self.p = pexpect.spawn("telnet", ["127.0.0.1", str(port)], env=env, dimensions=(25, 80))
        self.closed = False

    def pump(self, seconds=0.2):
        end = time.time() + seconds
        while time.time() < end and not self.closed:
            try:
                data = self.p.read_nonblocking(65536, timeout=0.05)
            except pexpect.TIMEOUT:
                continue
            except pexpect.EOF:
                self.closed = True
                break
            self.raw.extend(data)
            self.stream.feed(data.decode(self.encoding, errors="replace"))

    def wait(self, text, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.text():
                return
            if self.closed:
                break
            self.pump(0.1)
        raise AssertionError("the caller's screen never showed %r:\n%s" % (text, self.text()))

    def send(self, keys, settle=0.15):
        self.p.send(keys)
        self.pump(settle)

    def login(self, name, password=None):
        self.wait("User name:")
        self.send(name + "\r")
        if password is not None:
            self.wait("Password:")
            self.send(password + "\r")

    def close(self):
        if not self.closed:
            self.p.terminate(force=True)
        self.closed = True


def ssh_command(server, user, options=(), transfer=False):
    """The OpenSSH client as the tests run it: no configuration of the machine's, the server's
    keys as the only known hosts, checked strictly, no public keys; -e none for transfers."""
    return (["ssh", "-F", "/dev/null", "-o", "UserKnownHostsFile=" + server.known_hosts,
             "-o", "StrictHostKeyChecking=yes", "-o", "GlobalKnownHostsFile=/dev/null",
             "-o", "PubkeyAuthentication=no"] + (["-e", "none"] if transfer else []) + list(options)
            + ["-p", str(server.ssh_port), "%s@127.0.0.1" % user])


class SshCaller(Caller):
    """OpenSSH's ssh in a pty of 80 x 25 (TERM set); what it prints goes through pyte."""

    def __init__(self, server, user, term, options=(), transfer=False):
        self.encoding = "utf-8" if term.startswith("xterm") else "cp437"
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.raw = bytearray()
        env = dict(os.environ, TERM=term)
        command = ssh_command(server, user, options, transfer)
        self.p = pexpect.spawn(command[0], command[1:], env=env, dimensions=(25, 80))
        self.closed = False

    def login(self, name=None, password=None):
        """The password asked (keyboard-interactive's prompt or the password method's), then
        Enter at the banner."""
        if password is not None:
            self.wait("assword:")
            self.send(password + "\r")
        self.wait("Press Enter to begin.")
        self.send("\r")


class RawCaller:
    """A TCP client that speaks telnet only as far as a test makes it."""

    def __init__(self, port, source="127.0.0.1"):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(source, 0))
        self.got = bytearray()

    def wait_closed(self, timeout=10):
        """Reads until the server closes the connection; what it sent."""
        end = time.time() + timeout
        self.s.settimeout(0.1)
        while time.time() < end:
            try:
                d = self.s.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return self.got
            if not d:
                return self.got
            self.got.extend(d)
        raise AssertionError("the connection stayed open; got %r" % bytes(self.got[-400:]))

    def send(self, data):
        self.s.sendall(bytes(data))

    def read(self, seconds=0.5):
        end = time.time() + seconds
        self.s.settimeout(0.05)
        while time.time() < end:
            try:
                d = self.s.recv(65536)
            except socket.timeout:
                continue
            if not d:
                break
            self.got.extend(d)
        return self.got

    def wait(self, text, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.got:
                return
            self.read(0.1)
        raise AssertionError("never received %r; got %r" % (text, bytes(self.got[-400:])))

    def to_search(self, timeout=15):
        """Past the message of the day, S in the menu: the file search."""
        self.wait(b"continue", timeout)  # the message of the day
        self.send(b" ")
        self.wait(RAW_MENU, timeout)
        self.send(b"s")
        self.wait(b"search criteria", timeout)

    def goodbye(self, timeout=15):
        """From a use left (or the menu): G in the menu, yes to the question; the call ends."""
        end = time.time() + timeout
        while time.time() < end and self.got.rfind(RAW_MENU) < self.got.rfind(b"search criteria"):
            self.read(0.1)
        self.wait(RAW_MENU, 1)
        self.send(b"g")
        self.wait(b"Do you want to hang up?", timeout)
        self.send(b"y")
        self.wait(b"Goodbye.", timeout)

    def close(self):
        self.s.close()
