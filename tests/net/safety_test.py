"""plughost serve against what a hostile or unlucky caller leaves behind, over the loopback.
  safety_test.py GROUP PLUGHOST MODULE SAMPLE_DIR
GROUP: guests (a guest's folder is emptied when the server starts and when a guest's call
starts), prelogin (connections not logged in hold no node, are bounded in all and per address
and have a time of their own; guests leave the reserved nodes to others), logtext (what a caller sends reaches the log escaped and bounded), budget (ten
connections guess a password from three addresses for 60 s: the account gets a few checks a
minute, the real user from another address logs in within seconds; a long test)."""
import os
import re
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netclient import IAC, WILL, Caller, RawCaller, Server  # noqa: E402

SB, SE, TTYPE, IS = 250, 240, 24, 0


def guest_folder(server, node):
    return os.path.join(server.dir, "bbs", "WORK", "GUEST", "N%d" % node)


def group_guests(plughost, module, sample):
    left = "what the previous guest left (a crash of the server)"

    def prepare(root):
        for node in (1, 2):
            folder = os.path.join(root, "bbs", "WORK", "GUEST", "N%d" % node)
            os.makedirs(folder)
            open(os.path.join(folder, "lfqueue.tmp"), "w").write(left)
            open(os.path.join(folder, "lfresult.tmp"), "w").write(left)

    s = Server(plughost, module, sample, prepare=prepare)
    try:
        for node in (1, 2):
            assert os.listdir(guest_folder(s, node)) == [], "node %d kept %s" % (
                node, os.listdir(guest_folder(s, node)))
        # A call that starts on a node whose folder holds files (the server's own start does
        # not see them): they are gone before the guest's use begins.
        os.makedirs(guest_folder(s, 1), exist_ok=True)
        open(os.path.join(guest_folder(s, 1), "lfqueue.tmp"), "w").write(left)
        r = RawCaller(s.port)
        r.wait(b"User name: ", 15)
        r.send(b"guest\r\n")
        r.to_search()
        assert "lfqueue.tmp" not in os.listdir(guest_folder(s, 1)), os.listdir(guest_folder(s, 1))
        r.close()
        s.wait_log("node 1: the call ended")
    except BaseException:
        print("server log:\n" + s.log())
        raise
    finally:
        s.close()


def group_prelogin(plughost, module, sample):
    # The bounds, with a login time that no step here reaches however loaded the machine.
    settings = "login slots = 4\nlogin slots per address = 2\nlogin time = 300\nreserved nodes = 1\n"
    s = Server(plughost, module, sample, nodes="1-2", settings=settings)
    try:
        # Three connections that never log in, more than there are nodes: two from one address,
        # one from another. A third from the first address is refused at once, and says why.
        idle = [RawCaller(s.port, "127.0.0.2"), RawCaller(s.port, "127.0.0.2"),
                RawCaller(s.port, "127.0.0.3")]
        for r in idle:
            r.send(b"x")
            r.wait(b"User name: ", 10)
        third = RawCaller(s.port, "127.0.0.2")
        got = third.wait_closed(5)
        assert b"Too many calls from your address are logging in; please finish one first." in got, got
        assert b"User name" not in got, got
        s.wait_log("a caller from 127.0.0.2 was turned away: too many logins from its address")
        # The idle ones hold no node: members log in on both nodes while they wait (each
        # member's login takes the last free slot, then gives it back).
        ann = Caller(s.port, "ansi")
        ann.login("ann", "baker")
        ann.to_search()
        s.wait_log("node 1: login id 1, user")
        # A guest is refused the last node, kept for callers who are not guests.
        guest = Caller(s.port, "ansi")
        guest.login("guest")
        guest.wait("The nodes left are kept for members, please call back later.")
        guest.wait_closed()
        sysop = Caller(s.port, "ansi")
        sysop.login("sysop", "sysop")
        sysop.to_search()
        s.wait_log("node 2: login id 2, user")
        # A fourth caller logging in takes the last slot; a fifth, from yet another address,
        # is refused while the four are logging in.
        ann.close()
        s.wait_log("node 1: the call ended")
        extra = RawCaller(s.port, "127.0.0.4")
        extra.send(b"x")
        extra.wait(b"User name: ", 10)
        over = RawCaller(s.port, "127.0.0.5")
        got = over.wait_closed(5)
        assert b"Too many callers are logging in just now, please call back soon." in got, got
        # All nodes are busy: a new connection is told so at once, without a login.
        extra.close()
        s.wait_log("the call ended (status", count=3)  # the guest's, ann's and this one's
        ann = Caller(s.port, "ansi")
        ann.login("ann", "baker")
        ann.to_search()
        busy = RawCaller(s.port, "127.0.0.6")
        got = busy.wait_closed(5)
        assert b"All nodes are busy, please call back later." in got, got
        for c in [ann, sysop] + idle:
            c.close()
    except BaseException:
        print("server log:\n" + s.log())
        raise
    finally:
        s.close()

    # The login's time runs from the connection: a connection that never logs in is cut off
    # then, and told why.
    login_time = 3
    s = Server(plughost, module, sample, settings="login time = %d\n" % login_time)
    try:
        started = time.time()
        r = RawCaller(s.port, "127.0.0.2")
        r.send(b"x")
        got = r.wait_closed(login_time + 20)
        took = time.time() - started
        assert b"The time to log in is up." in got, got
        assert login_time - 0.5 < took < login_time + 15, took
        s.wait_log("call 1: the login's time is up")
        r.close()
    except BaseException:
        print("server log:\n" + s.log())
        raise
    finally:
        s.close()


def group_logtext(plughost, module, sample):
    s = Server(plughost, module, sample)
    try:
        r = RawCaller(s.port)
        r.send(bytes([IAC, WILL, TTYPE]))
        r.wait(bytes([IAC, SB, TTYPE, 1, IAC, SE]))  # SEND
        evil = b"vt100\r\nnode 9: login: user sysop\x1b[2J" + b"x" * 300
        r.send(bytes([IAC, SB, TTYPE, IS]) + evil + bytes([IAC, SE]))
        r.wait(b"User name: ", 15)
        r.close()
        s.wait_log("the call ends without a login")
        log = s.log()
        assert "\nnode 9: login" not in log, log
        assert "\x1b" not in log, "an escape sequence reached the log"
        line = [l for l in log.splitlines() if "terminal vt100" in l]
        assert line and "\\x0d\\x0anode 9: login: user sysop\\x1b[2j" in line[0], log  # types are kept in lower case
        assert "x..." in line[0] and len(line[0]) < 200, "the terminal type was not cut: %r" % line[0]
    except BaseException:
        print("server log:\n" + s.log())
        raise
    finally:
        s.close()


def group_budget(plughost, module, sample):
    # More nodes than attackers: this test is of the password checks, not of the nodes.
    s = Server(plughost, module, sample, nodes="1-16")
    checks, stop, lock = [], threading.Event(), threading.Lock()

    def attacker(i):
        source = "127.0.0.%d" % (2 + i % 3)
        while not stop.is_set():
            try:
                c = socket.create_connection(("127.0.0.1", s.port), timeout=5,
                                             source_address=(source, 0))
            except OSError:
                time.sleep(0.2)
                continue
            c.settimeout(0.2)
            got = bytearray()
            sent_name = sent_password = 0
            try:
                while not stop.is_set():
                    try:
                        d = c.recv(65536)
                    except socket.timeout:
                        continue
                    if not d:
                        break
                    got.extend(d)
                    if got.count(b"User name: ") > sent_name:
                        sent_name += 1
                        c.sendall(b"ann\r")
                    if got.count(b"Password: ") > sent_password:
                        sent_password += 1
                        c.sendall(b"guess%d\r" % sent_password)
                    while b"Login incorrect." in got:
                        with lock:
                            checks.append(time.time())
                        got = got.replace(b"Login incorrect.", b"", 1)
            except OSError:
                pass
            finally:
                c.close()

    threads = [threading.Thread(target=attacker, args=(i,), daemon=True) for i in range(10)]
    start = time.time()
    try:
        for t in threads:
            t.start()
        time.sleep(20)
        # The real user, from an address with no failures, during the attack.
        c = socket.create_connection(("127.0.0.1", s.port), timeout=5, source_address=("127.0.0.9", 0))
        c.settimeout(0.2)
        got, t0 = bytearray(), time.time()
        step = 0
        # Logged in: the message of the day's "any key: continue".
        while time.time() - t0 < 30 and b"continue" not in got:
            try:
                got.extend(c.recv(65536))
            except socket.timeout:
                pass
            if step == 0 and b"User name: " in got:
                c.sendall(b"ann\r")
                step = 1
            if step == 1 and b"Password: " in got:
                sent = time.time()
                c.sendall(b"baker\r")
                step = 2
        assert b"continue" in got, "the real user did not get in: %r" % bytes(got[-300:])
        took = time.time() - sent
        assert took < 10, "the real user waited %.1f s" % took
        c.close()
        time.sleep(max(0, 60 - (time.time() - start)))
    finally:
        stop.set()
        for t in threads:
            t.join(10)
    try:
        late = [t for t in checks if t - start > 20]
        assert len(checks) <= 24, "%d password checks in 60 s" % len(checks)
        assert len(late) <= 8, "%d password checks in the last 40 s" % len(late)
        log = s.log()
        assert "login failed" not in log, "a line per try reached the log"
        summaries = re.findall(r"logins: (\d+) failed from", log)
        assert 1 <= len(summaries) <= 3, log
        print("checks: %d in 60 s, %d after the first 20 s; the real user got in after %.1f s" %
              (len(checks), len(late), took))
    except BaseException:
        print("server log:\n" + s.log())
        raise
    finally:
        s.close()


def main():
    group, plughost, module, sample = sys.argv[1:5]
    globals()["group_" + group](plughost, module, sample)
    print("ok: " + group)
    return 0


if __name__ == "__main__":
    sys.exit(main())
