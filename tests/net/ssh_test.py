"""plughost serve's SSH listener with OpenSSH's client on the loopback, in an 80 x 25 pty read
through pyte, the server's own keys its only known hosts (checked strictly).
  ssh_test.py GROUP PLUGHOST MODULE SAMPLE_DIR HGD SAMPLE_SOURCE_DB
GROUP: logins (passwords right and wrong, an unknown name, the guest, three tries at most),
screens (a search in code page 437 and in UTF-8, Ctrl-T at the banner, a resize), calls
(telnet and SSH callers at once, requests refused, a dropped connection, SIGTERM of the server),
zmodem (a download to lrzsz's rz over the ssh client's channel, byte for byte, counted), keys
(the host keys made, kept, fingerprinted and refused when others may read them; the algorithms
an old client needs). Every wait is bounded in time."""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netclient import Caller, Server, SshCaller, ssh_command  # noqa: E402
import zmodem_test  # noqa: E402  (the library of awkward files, the results dialog's helpers)

QUICK_FAILURES = "login delays = 0.1, 0.2, 0.4\nlogin summary = 1\n"  # a summary line each second


def leave(c):
    """Out of the search (Ctrl-C, and again to the question) to the menu, then goodbye."""
    c.send("\x03\x03")
    c.goodbye()


def client_output(server, user, options=(), answers=(), timeout=30):
    """What the ssh client prints when it is given `answers` at its password prompts, until
    it ends; with its exit status."""
    c = SshCaller(server, user, "ansi", options)
    try:
        seen = bytearray()
        for answer in answers:
            end = time.time() + timeout
            while b"assword:" not in c.raw and time.time() < end and not c.closed:
                c.pump(0.1)
            assert b"assword:" in c.raw, c.text()
            seen += c.raw
            c.raw.clear()  # the next prompt is a new one
            c.send(answer + "\r")
        c.wait_closed(timeout)
        c.p.close()
        return (seen + c.raw).decode("cp437"), c.p.exitstatus
    finally:
        c.close()


def group_logins(plughost, module, sample):
    s = Server(plughost, module, sample, ssh=True, settings=QUICK_FAILURES)
    try:
        # Right passwords, by keyboard-interactive (OpenSSH's first choice) and by the
        # password method; the guest with none asked (the "none" method).
        for user, options, password in (("ann", (), "baker"),
                                        ("sysop", ("-o", "PreferredAuthentications=password"), "sysop"),
                                        ("guest", (), None)):
            c = SshCaller(s, user, "ansi", options)
            try:
                c.login(password=password)
                to_search(c)
                assert "assword" not in c.text() or password is not None, c.text()
                leave(c)
            finally:
                c.close()
            s.wait_log("login: user %s " % user)
        # A wrong password and an unknown name get the same prompts and the same end: three
        # tries at most (the client would ask five times), then the server's last word.
        endings = []
        for user in ("ann", "nobody"):
            out, status = client_output(s, user, ("-o", "NumberOfPasswordPrompts=5"),
                                        ("wrong1", "wrong2", "wrong3"))
            assert "Too many tries." in out and "assword:" not in out.split("Too many tries.")[1], out
            assert status != 0
            endings.append(out.replace(user, "NAME"))
        assert endings[0] == endings[1], endings
        s.wait_log("the login ends after 3 failed tries", count=2)
        log = s.log()
        for secret in ("wrong1", "baker", "$y$"):
            assert secret not in log, "the log shows %r" % secret
        # The server's failure budget counted every try: its summary lines (here one a second
        # at most) sum up 6 failures, and the sixth check from the address waited.
        end = time.time() + 30
        while time.time() < end:
            summed = re.findall(r"logins: (\d+) failed from 1 address \(127.0.0.1\) against \d+ accounts?"
                                r"(?: \(known: ann\))?, (\d+) checks delayed", s.log())
            if sum(int(f) for f, _ in summed) == 6:
                break
            time.sleep(0.5)
        assert sum(int(f) for f, _ in summed) == 6 and sum(int(d) for _, d in summed) == 1, s.log()
        log = s.log()
        for secret in ("wrong1", "baker", "$y$"):
            assert secret not in log, "the log shows %r" % secret
    except BaseException:
        print("server log:\n" + s.log())
        raise
    finally:
        s.close()


def to_search(c):
    """From the login (or the menu) to the search dialog, past the offer of the results of a
    use before."""
    c.to_menu()
    c.send("s")
    c.decline_resume()


def search(c):
    c.login(password="baker")
    to_search(c)
    before = len(c.raw)
    c.send("chess\r")
    c.wait("Search netted 2 matches")
    c.pump(0.3)
    return bytes(c.raw[before:])


def group_screens(plughost, module, sample):
    s = Server(plughost, module, sample, ssh=True)
    try:
        # The terminal type of the pty request picks the character set, as telnet's does.
        for term in ("ansi", "xterm"):
            c = SshCaller(s, "ann", term)
            try:
                results = search(c)
                if term == "ansi":
                    assert b"\xc9\xcd" in results and "╔".encode() not in results, results[:200]
                else:
                    results.decode("utf-8")
                    assert "╔═".encode() in results
                assert "chess88" in c.text()
                s.wait_log("terminal %s, 80 x 25, %s" % (term, "code page 437" if term == "ansi" else "UTF-8"))
                leave(c)
            finally:
                c.close()
        # Ctrl-T at the banner switches, and the banner says so; then a resize of the window
        # is drawn at once: the dialog in the middle of the wider screen, the status line on
        # the new last row.
        c = SshCaller(s, "ann", "ansi")
        try:
            c.wait("assword:")
            c.send("baker\r")
            c.wait("characters in code page 437")
            c.encoding = "utf-8"  # what the screen gets once Ctrl-T has switched
            c.send("\x14")
            c.wait("characters in UTF-8")
            c.wait("╔═╗ ░▒▓█")
            c.send("\r")
            to_search(c)
            c.pump(0.3)
            corner = c.find("╔")[0]
            c.p.setwinsize(30, 100)
            c.screen.resize(30, 100)
            end = time.time() + 5
            while time.time() < end and not c.screen.display[29].strip():
                c.pump(0.1)
            c.pump(0.3)
            assert c.screen.display[29].strip() and c.find("╔")[0] == corner + 10, c.text()
            leave(c)
        finally:
            c.close()
    except BaseException:
        print("server log:\n" + s.log())
        raise
    finally:
        s.close()


def group_calls(plughost, module, sample):
    s = Server(plughost, module, sample, ssh=True)
    try:
        # Telnet and SSH callers at once, on nodes 1 and 2, each told of the other.
        t = Caller(s.port, "ansi")
        h = SshCaller(s, "guest", "xterm")
        try:
            t.login("ann", "baker")
            to_search(t)
            h.login()
            to_search(h)
            s.wait_log("node 2: login id 2, user 99")
            assert re.search(r"call \d+: a caller connected from 127.0.0.1 \(process \d+\) over SSH", s.log()), s.log()
            s.wait_log("broadcast to node 1: arrival of id 2 (user 99, node 2)")
            h.send("chess\r")
            t.send(".zip\r")
            h.wait("Search netted 2 matches")
            t.wait("Search netted 100 matches")
            # The SSH caller's connection drops in the middle of its use.
            os.kill(h.p.pid, signal.SIGKILL)
            s.wait_log("node 2: the use ends: the caller's connection dropped")
            s.wait_log("node 2: the use ended through PLUGDESTROY")
            s.wait_log("broadcast to node 1: departure of id 2")
            leave(t)
        finally:
            t.close()
            h.close()
        # Only a shell is served: a command, the sftp subsystem and port forwarding are refused.
        for options, command, said, logged in (
                ((), ["true"], "exec request failed", "ssh: refused an exec request"),
                (("-s",), ["sftp"], "subsystem request failed", "ssh: refused the sftp subsystem"),
                (("-N", "-R", "0:127.0.0.1:9"), [], "remote port forwarding failed",
                 "ssh: refused a global request (port forwarding)")):
            c = subprocess.Popen(ssh_command(s, "guest", options + ("-o", "ExitOnForwardFailure=yes")) + command,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            out = c.communicate(timeout=30)[0].decode(errors="replace")
            assert said in out and c.returncode != 0, (command, c.returncode, out)
            s.wait_log(logged)
        # SIGTERM with an SSH caller on: told, its use ended through PLUGDESTROY, a clean exit.
        c = SshCaller(s, "ann", "ansi")
        try:
            c.login(password="baker")
            to_search(c)
            assert s.stop(signal.SIGTERM) == 0
            c.wait("The BBS is shutting down.")
            c.wait("Goodbye.")
            c.wait_closed()
            log = s.log()
            assert re.search(r"node \d+: the use ended through PLUGDESTROY", log.split("stopping:")[1]), log
            assert log.rstrip().endswith("stopped"), log
        finally:
            c.close()
    except BaseException:
        print("server log:\n" + s.log())
        raise
    finally:
        s.close()


class SshTransferCaller(zmodem_test.ResultsDialog, SshCaller):
    """ssh with -e none, its pty handed to rz when the download starts."""

    def receive(self, folder, timeout=90):
        """Runs rz in folder on what comes after the announcement, until rz ends; its status."""
        self.wait("five times cancels.", 20)
        marker = b"five times cancels.\r\n"
        at = bytes(self.raw).find(marker) + len(marker)
        pending = bytearray(self.raw[at:])
        master, slave = pty.openpty()
        tty.setraw(slave)
        rz = subprocess.Popen(["rz", "-b", "-y"], cwd=folder, stdin=slave, stdout=slave,
                              stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(slave)
        caller = self.p.child_fd
        end = time.time() + timeout
        try:
            while time.time() < end and rz.poll() is None:
                r, _, _ = select.select([caller, master], [], [], 0.05)
                if caller in r:
                    try:
                        pending += os.read(caller, 65536)
                    except OSError:
                        break
                if pending:
                    n = os.write(master, pending[:65536])
                    del pending[:n]
                if master in r:
                    try:
                        os.write(caller, os.read(master, 65536))
                    except OSError:
                        pass
            return rz.wait(10)
        finally:
            if rz.poll() is None:
                os.killpg(rz.pid, signal.SIGKILL)
                rz.wait(10)
            os.close(master)
            self.stream.feed(bytes(pending).decode("cp437"))


def group_zmodem(plughost, module, sample, hgd, source_db):
    if not shutil.which("rz"):
        print("skipped: lrzsz is not installed (apt-get install lrzsz)")
        return 77
    s = Server(plughost, module, sample, ssh=True, prepare=zmodem_test.prepare_bbs(hgd, source_db))
    work = tempfile.mkdtemp(prefix="lorvexf-ssh-zmodem-")
    try:
        names = ["zmxff.bin", "zmxcan.bin", "zmxbig.bin"]  # 0xFF and CAN runs, 10 MB of every byte
        c = SshTransferCaller(s, "ann", "ansi", transfer=True)
        try:
            c.login(password="baker")
            c.search_files()
            c.queue_and_leave(names)
            assert c.receive(work) == 0, "rz did not end well"
            c.wait("3 of 3 files arrived.", 30)
            c.goodbye()
        finally:
            c.close()
        zmodem_test.check_received(work, names)
        assert sorted(os.listdir(work)) == sorted(names)
        assert zmodem_test.counts(s, hgd) == {60001: 1, 60002: 0, 60003: 1, 60004: 0, 60005: 1, 60006: 0}
    except BaseException:
        print("server log:\n" + s.log())
        raise
    finally:
        s.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


def fingerprints(server):
    return dict(re.findall(r"ssh host key (\S+) (SHA256:\S+) ", server.log()))


OLD_CLIENT = ("-o", "KexAlgorithms=diffie-hellman-group14-sha1", "-o", "HostKeyAlgorithms=ssh-rsa",
              "-o", "Ciphers=aes128-cbc", "-o", "MACs=hmac-sha1")
OLD_SETTINGS = ("ssh key exchange = +diffie-hellman-group14-sha1\nssh host key algorithms = +ssh-rsa\n"
                "ssh ciphers = +aes128-cbc,aes256-cbc\nssh macs = +hmac-sha1\n")


def group_keys(plughost, module, sample):
    s = Server(plughost, module, sample, ssh=True)
    try:
        # Made at the first start, owner-only, fingerprinted as ssh-keygen does, shown by check.
        made = fingerprints(s)
        assert set(made) == {"ssh-ed25519", "ssh-rsa"}, s.log()
        for kind, name in (("ssh-ed25519", "ssh_host_ed25519_key"), ("ssh-rsa", "ssh_host_rsa_key")):
            path = os.path.join(s.dir, name)
            assert os.stat(path).st_mode & 0o777 == 0o600, oct(os.stat(path).st_mode)
            listed = subprocess.run(["ssh-keygen", "-lf", path + ".pub"], capture_output=True, text=True,
                                    timeout=30).stdout
            assert made[kind] in listed, (listed, made)
        check = subprocess.run([plughost, "check", "--config", s.config], capture_output=True, text=True,
                               timeout=60).stdout
        for kind, fp in made.items():
            assert "ok: ssh host key %s %s" % (kind, fp) in check, check
        # The defaults refuse an old client's algorithms.
        out, status = client_output(s, "guest", OLD_CLIENT + ("-o", "BatchMode=yes"))
        assert "no matching" in out and status != 0, out
        s.stop()
        # A second start keeps the keys; the settings let the old client in.
        settings = open(s.config).read().replace("[server]\n", "[server]\n" + OLD_SETTINGS)
        open(s.config, "w").write(settings)
        s.proc = subprocess.Popen(s.proc.args, stderr=s.stderr, stdin=subprocess.DEVNULL)
        s.wait_log("listening on", 30, count=2)
        assert fingerprints(s) == made
        c = SshCaller(s, "guest", "ansi", OLD_CLIENT)
        try:
            c.login()
            to_search(c)
            leave(c)
        finally:
            c.close()
        s.stop()
        # A key its group or others may read is refused: no server.
        os.chmod(os.path.join(s.dir, "ssh_host_rsa_key"), 0o644)
        refused = subprocess.run(s.proc.args, capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)
        assert refused.returncode == 1, refused
        assert "ssh_host_rsa_key: others may read this host key (mode 0644); make it the owner's only: chmod 600" \
            in refused.stderr, refused.stderr
    except BaseException:
        print("server log:\n" + s.log())
        raise
    finally:
        s.close()


def main():
    group, plughost, module, sample, hgd, source_db = sys.argv[1:7]
    if not shutil.which("ssh"):
        print("skipped: the OpenSSH client is not installed (apt-get install openssh-client)")
        return 77
    if group == "zmodem":
        status = group_zmodem(plughost, module, sample, hgd, source_db)
    else:
        status = globals()["group_" + group](plughost, module, sample)
    if status:
        return status
    print("ok: " + group)
    return 0


if __name__ == "__main__":
    sys.exit(main())
