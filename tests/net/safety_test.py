"""plughost serve against what a hostile or unlucky caller leaves behind, over the loopback.
  safety_test.py GROUP PLUGHOST MODULE SAMPLE_DIR
GROUP: guests (a guest's folder is emptied when the server starts and when a guest's call
starts), logtext (what a caller sends reaches the log escaped and bounded)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netclient import IAC, WILL, RawCaller, Server  # noqa: E402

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
        r.wait(b"search criteria", 15)
        assert "lfqueue.tmp" not in os.listdir(guest_folder(s, 1)), os.listdir(guest_folder(s, 1))
        r.close()
        s.wait_log("node 1: the call ended")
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


def main():
    group, plughost, module, sample = sys.argv[1:5]
    globals()["group_" + group](plughost, module, sample)
    print("ok: " + group)
    return 0


if __name__ == "__main__":
    sys.exit(main())
