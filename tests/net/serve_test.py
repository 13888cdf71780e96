"""plughost serve with real clients on the loopback.
  serve_test.py GROUP PLUGHOST MODULE SAMPLE_DIR
GROUP: ansi, xterm (a whole use through inetutils telnet), raw (telnet corner cases over a
plain socket), login (probes, failed tries), callers (several nodes at once), lifecycle (busy, idle, stop, crash, drop)."""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netclient import (DO, DONT, IAC, WILL, WONT, Caller, RawCaller, Server,  # noqa: E402
                       folders_misspelt, free_port, login_process)

LINEMODE, BINARY, ECHO = 34, 0, 1


def results_top(c):
    """The first line of the results list as shown."""
    at = c.find("name ")
    assert at, c.text()
    return c.screen.display[at[1] + 2][4:20].strip()


def whole_use(server, term):
    c = Caller(server.port, term)
    try:
        c.login("ann", "baker")
        c.to_search()
        assert b"\x1b[?7l" in c.raw, "wrapping is not turned off while drawing"
        if term == "ansi":
            assert b"\xc9\xcd" in c.raw, "no code page 437 frame (\\xc9\\xcd) was sent"
            assert "╔".encode() not in c.raw, "UTF-8 went to a code page 437 terminal"
        else:
            c.raw.decode("utf-8")  # everything sent is UTF-8
            assert "╔═".encode() in c.raw
        before = len(c.raw)
        c.send(".zip\r")
        c.wait("Search netted 100 matches")
        c.pump(0.5)
        screen_bytes = len(c.raw) - before
        assert screen_bytes < 12000, "the results screen cost %d bytes" % screen_bytes
        top = results_top(c)
        c.send("\x1b[B")  # the first line is selected
        before = len(c.raw)
        for _ in range(3):
            c.send("\x1b[6~", 0.3)
        paged = len(c.raw) - before
        assert results_top(c) != top, "Page Down did not scroll:\n" + c.text()
        assert paged < 3 * 1500, "three pages cost %d bytes" % paged
        c.focus_on("[DL Queue]")
        c.send(" ")
        c.wait("1 file in the download queue")
        c.focus_on("[ OK ]")
        c.send(" ")
        c.wait("Start the download now?")
        c.send("\r")  # Yes
        # The library folders are misspelt here: the host refuses to hand this one over, and
        # the caller reads which, in words.
        c.wait("is not available at the moment.")
        c.wait("Your downloads: none")
        c.goodbye()
        server.wait_log("download refused: file ")
        server.wait_log("node 1: the use ended through PLUGDESTROY; downloads handed over: 0")
        return c
    finally:
        c.close()


def group_ansi(server):
    whole_use(server, "ansi")


def group_xterm(server):
    whole_use(server, "xterm")


def group_raw(server):
    # A client with no telnet at all: it never answers, and still logs in.
    r = RawCaller(server.port)
    r.wait(bytes([IAC, WILL, ECHO, IAC, WILL, 3, IAC, DO, 3, IAC, DO, 24, IAC, DO, 31, IAC, DO, 39]))
    r.wait(b"User name: ", 15)
    # A doubled IAC in the typed name is one data byte (shown nowhere), not a command.
    r.send(b"a" + bytes([IAC, IAC]) + b"nn\r\n")
    r.wait(b"Password: ")
    r.send(b"baker\r\n")
    r.to_search()
    r.send(b"\x03\x03")  # Ctrl-C, and again to the question: back to the menu
    r.goodbye()
    r.close()
    server.wait_log("node 1: the call ended")

    # BINARY from the first byte; then a refused option asked again, in pieces.
    r = RawCaller(server.port)
    r.send([IAC, WILL, BINARY, IAC, DO, BINARY])
    r.wait(bytes([IAC, DO, BINARY]))
    r.wait(bytes([IAC, WILL, BINARY]))
    for piece in ([IAC], [WILL], [LINEMODE], [IAC, WILL, LINEMODE], [IAC, DO], [99], [IAC, DO, 99]):
        r.send(piece)
        time.sleep(0.1)
    r.wait(b"User name: ", 15)
    r.read(0.3)
    refusals = bytes(r.got).count(bytes([IAC, DONT, LINEMODE]))
    assert refusals == 1, "LINEMODE refused %d times" % refusals
    assert bytes(r.got).count(bytes([IAC, WONT, 99])) == 1
    r.send(b"guest\r")  # in BINARY a CR alone is Enter
    r.to_search()
    r.close()
    server.wait_log("the caller's connection dropped")


def group_login(server):
    # A client that answers the probes: its size and, by not moving, UTF-8.
    r = RawCaller(server.port)
    r.wait(b"\x1b[255B\x1b[255C\x1b[6n", 10)
    r.send(b"\x1b[30;100R")
    r.wait(b"\x1b[1;1H\xef\xbb\xbf\x1b[6n", 10)
    r.send(b"\x1b[1;1R")
    r.wait(b"User name: ", 10)
    server.wait_log(": terminal unknown, 100 x 30, UTF-8")
    # The decoy an unknown name is checked against was made before the first caller came.
    log = server.log()
    decoy = log.find("unknown names are checked against a decoy hash made with the cost yescrypt j9T that 2 of 2 password hashes share")
    assert 0 <= decoy < log.find("a caller connected"), log
    # Three wrong tries, each answered later than the one before, then the call ends.
    times = []
    for name, password in (("ann", "wrong"), ("nobody", "baker"), ("sysop", "baker")):
        r.wait(b"User name: ")
        r.got.clear()
        r.send(name.encode() + b"\r")
        r.wait(b"Password: ")
        start = time.time()
        r.send(password.encode() + b"\r")
        r.wait(b"Login incorrect.", 20)
        times.append(time.time() - start)
    r.wait(b"Too many tries.")
    r.wait(b"Goodbye.")
    assert times[0] >= 0.9 and times[1] > times[0] + 0.5 and times[2] > times[1] + 1, times
    assert b"wrong" not in r.got and b"baker" not in r.got, "a password was echoed"
    log = server.log()
    for secret in ("wrong", "baker", "$y$"):
        assert secret not in log, "the log shows %r" % secret
    server.wait_log("logins: 1 failed from 1 address (127.0.0.1) against 1 account (known: ann)")
    server.wait_log(": the call ends without a login")
    r.close()

    # Ctrl-T at the name prompt switches the character set: the frame test line is redrawn.
    r = RawCaller(server.port)
    r.wait(b"User name: ", 15)
    assert b"characters in code page 437" in r.got and b"\xc9\xcd\xbb" in r.got
    r.got.clear()
    r.send(b"\x14")
    r.wait(b"characters in UTF-8")
    r.wait("╔═╗ ░▒▓█".encode())
    r.close()

    # plughost passwd: the password twice on standard input; the hash replaces the old one.
    plughost = server.proc.args[0]
    def passwd(text):
        return subprocess.run([plughost, "passwd", "sysop", "--config", server.config], input=text,
                              capture_output=True, text=True, timeout=30)
    before = open(server.config).read()
    refused = passwd("one\ntwo\n")
    assert refused.returncode == 1 and "differ" in refused.stderr, refused
    assert open(server.config).read() == before, "a refused change touched the file"
    done = passwd("n3w pw\nn3w pw\n")
    assert done.returncode == 0, done
    after = open(server.config).read()
    assert "n3w pw" not in after and after.count("password = $y$") == 2, after
    # A server started on the changed file takes the new password.
    port = free_port()
    second = subprocess.Popen([plughost, "serve", server.proc.args[2], "--config", server.config,
                               "--listen", "127.0.0.1:%d" % port],
                              stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    c = None
    try:
        server.wait_log("listening on 127.0.0.1:%d" % port)
        c = Caller(port, "ansi")
        c.login("sysop", "n3w pw")
        c.to_search()
    finally:
        if c:
            c.close()
        second.terminate()
        second.wait(20)


def group_callers(server):
    a = Caller(server.port, "ansi")
    b = Caller(server.port, "xterm")
    try:
        a.login("ann", "baker")
        a.to_search()
        b.login("guest")
        b.to_search()
        server.wait_log("broadcast to node 1: arrival of id 2 (user 99, node 2)")
        server.wait_log("broadcast to node 2: online list of 1: id 1 (user 7, node 1)")
        a.send("chess\r")
        b.send(".zip\r")
        a.wait("Search netted 2 matches")
        b.wait("Search netted 100 matches")
        assert "100 matches" not in a.text() and "chess88" in a.text()
        server.wait_log("node 1: PLUGBROADCAST(arrival of id 2 (user 99, node 2)) -> 1")
        guest_folder = os.path.join(server.dir, "bbs", "WORK", "GUEST", "N2")
        assert os.path.isdir(guest_folder), "the guest has no folder of its own"
        b.send("\x03\x03")
        b.goodbye()
        server.wait_log("broadcast to node 1: departure of id 2")
        server.wait_log("node 2: the call ended")
        assert not os.path.exists(guest_folder), "the guest's folder was not emptied"

        again = Caller(server.port, "xterm")
        again.login("ANN", "baker")
        again.wait("You are already on node 1.")
        again.wait_closed()

        g1, g2 = Caller(server.port, "ansi"), Caller(server.port, "xterm")
        g1.login("guest")
        g1.to_search()  # in a use, where the module takes the next arrival
        g2.login("Guest")
        g2.to_search()
        # The guest that logged in second was told of ann and the other guest; the first
        # guest's and ann's objects got its arrival. (Ids 3 and 4: the refused login got none.)
        server.wait_log("online list of 2: id 1 (user 7, node 1), id 3 (user 99, node ")
        server.wait_log("PLUGBROADCAST(arrival of id 4 (user 99, node ", count=2)
        for g in (g1, g2):
            g.send("\x03\x03")
            g.goodbye()
        a.send("\x03\x03")
        a.goodbye()
        server.wait_log("the call ended", count=5)
    finally:
        for c in (a, b):
            c.close()


def group_lifecycle(plughost, module, sample):
    # All nodes busy.
    s = Server(plughost, module, sample, nodes="1-1", idle=1)
    try:
        a = Caller(s.port, "ansi")
        a.login("ann", "baker")
        a.to_search()
        busy = RawCaller(s.port)
        busy.wait(b"All nodes are busy, please call back later.")
        busy.close()
        # Idle: warned after the idle time (here 1 s).
        bells = a.raw.count(b"\a")
        a.wait("You have been idle a while", 10)
        a.pump(0.3)
        assert a.raw.count(b"\a") > bells, "the warning did not ring the caller's bell"
        # A stop: the caller is told, the use ends through PLUGDESTROY, the server exits cleanly.
        assert s.stop(signal.SIGTERM) == 0
        a.wait("The BBS is shutting down.")
        a.wait("Goodbye.")
        log = s.log()
        assert "node 1: the use ended through PLUGDESTROY" in log, log
        assert log.rstrip().endswith("stopped"), log
    finally:
        s.close()

    # SIGINT stops it as SIGTERM does, for a caller in a use and one in the menu alike.
    s = Server(plughost, module, sample)
    try:
        a = Caller(s.port, "xterm")
        a.login("guest")
        a.to_search()
        m = Caller(s.port, "ansi")
        m.login("ann", "baker")
        m.to_menu()
        assert s.stop(signal.SIGINT) == 0
        for c in (a, m):
            c.wait("The BBS is shutting down.")
            c.wait("Goodbye.")
        log = s.log()
        assert "node 1: the use ended through PLUGDESTROY" in log, log
        assert "node 2: the menu ends: the server is stopping" in log, log
    finally:
        s.close()

    # The idle limit in the menu: warned as in a use, then cut off its grace later.
    s = Server(plughost, module, sample, idle=1, settings="idle grace = 1\n")
    try:
        m = Caller(s.port, "ansi")
        m.login("ann", "baker")
        m.to_menu()
        bells = m.raw.count(b"\a")
        m.wait("You have been idle a while: press a key, or the call ends in 1 second.", 10)
        m.pump(0.2)
        assert m.raw.count(b"\a") > bells, "the warning did not ring the caller's bell"
        m.wait("Goodbye.", 10)
        m.wait_closed()
        s.wait_log("node 1: the menu ends: idle for too long")
    finally:
        s.close()

    # A crash of one caller's process ends that call only; a dropped connection ends its use.
    s = Server(plughost, module, sample)
    try:
        a, b = Caller(s.port, "ansi"), Caller(s.port, "ansi")
        a.login("ann", "baker")
        a.to_search()
        b.login("sysop", "sysop")
        b.to_search()
        pid = login_process(s.log(), 2)
        os.kill(pid, signal.SIGKILL)
        s.wait_log("node 2: the caller's process was ended by signal 9; the node is free")
        s.wait_log("broadcast to node 1: departure of id 2")
        b.wait_closed()
        c = Caller(s.port, "ansi")
        c.login("guest")
        s.wait_log("node 2: login id 3, user")  # the freed node is taken again
        c.close()
        a.close()  # the connection drops in the middle of the use
        s.wait_log("node 1: the use ends: the caller's connection dropped")
        s.wait_log("node 1: the use ended through PLUGDESTROY")
        assert s.proc.poll() is None, "the server ended with a caller"
    finally:
        s.close()


def main():
    group, plughost, module, sample = sys.argv[1:5]
    for tool in ("telnet",):
        if not any(os.access(os.path.join(d, tool), os.X_OK) for d in os.environ["PATH"].split(":")):
            print("skipped: %s is not installed (apt-get install inetutils-telnet)" % tool)
            return 77
    if group == "lifecycle":
        group_lifecycle(plughost, module, sample)
    else:
        # A whole use ends with a download refused, for a file the host finds no folder of.
        prepare = folders_misspelt if group in ("ansi", "xterm") else None
        server = Server(plughost, module, sample, prepare=prepare)
        try:
            globals()["group_" + group](server)
        except BaseException:
            print("server log:\n" + server.log())
            raise
        finally:
            server.close()
    print("ok: " + group)
    return 0


if __name__ == "__main__":
    sys.exit(main())
