"""The database rebuilt under plughost serve while callers use it: hgd build run again and
again over the live database, callers on the loopback searching, queueing and downloading with
lrzsz's rz, and the queue and result files a use keeps across a rebuild.
  rebuild_test.py GROUP PLUGHOST MODULE SAMPLE_DIR HGD SAMPLE_SOURCE_DB
GROUP: loop (a few hundred builds that add, remove and rename files while four callers search,
queue, look at full descriptions and download: every search finds the files that are in every
build, each arrives whole, each count is exact, hgd check is clean after), queue (a kept queue
across a rebuild that adds a file at the top, and across one that removes a queued file),
results (a kept result file across a rebuild that moves records: the moved one is no longer
available, the one that stayed is). Every loop is bounded in count and time."""
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from load_test import users  # noqa: E402
from netclient import Server  # noqa: E402
from zmodem_test import TelnetCaller  # noqa: E402

LIBRARY, CHURN_LIBRARY = 71, 72
# The files of every build, listed first in their library without @id: their records keep
# their places, and they keep their ids by their names.
STABLE = [("rbq%d.bin" % i, random.Random(i).randbytes(1000 * i + 17)) for i in range(1, 7)]
STABLE_DATA = dict(STABLE)
# Files that come and go behind them; the first ones change their names under an @id.
CHURN = ["rbc%02d.bin" % i for i in range(1, 21)]
RENAMED = 5
BUILDS = 300  # the rebuild loop's builds
LOOP_SECONDS = 180  # its bound in time


def sha(data):
    return hashlib.sha256(data).hexdigest()


def churn_names():
    names = list(CHURN)
    for i in range(RENAMED):
        names += [CHURN[i].replace(".bin", "a.bin"), CHURN[i].replace(".bin", "b.bin")]
    return names


class Bbs:
    """The sample's sources with two libraries of the test, built into the server's copy."""

    def __init__(self, hgd, source_db):
        self.hgd, self.source_db = hgd, source_db
        self.root = None

    def prepare(self, root):
        self.root = root
        folder = os.path.join(root, "bbs", "files", "rbtest")
        os.makedirs(folder)
        for name, data in STABLE:
            open(os.path.join(folder, name), "wb").write(data)
        for name in churn_names():
            open(os.path.join(folder, name), "wb").write(b"churn\r\n")
        shutil.copytree(self.source_db, self.db)
        shutil.rmtree(self.data)
        self.build(self.listing())

    @property
    def db(self):
        return os.path.join(self.root, "db")

    @property
    def data(self):
        return os.path.join(self.root, "bbs", "DATA")

    @staticmethod
    def line(name, size, what):
        return ["%-12s %9d  2024-05-01 12:00  %s" % (name, size, what)]

    def listing(self, names=None, churn=()):
        """The shelf's files in the order of `names` (the stable ones by default; a name that
        is not a stable file's is a small file added), then the churn lines."""
        lines = ["; the rebuild test's shelf"]
        for name in [n for n, _ in STABLE] if names is None else names:
            if name in STABLE_DATA:
                lines += self.line(name, len(STABLE_DATA[name]), "stable file %s" % name)
                lines += [" | The long description of %s." % name]
            else:
                lines += self.line(name, 7, "added")
        for c in churn:
            lines += c
        return "\n".join(lines) + "\n"

    def build(self, listing, churn_library=None, args=()):
        """Writes the manifest and the listings and runs hgd build; its output."""
        manifest = open(os.path.join(self.source_db, "bbs.ini")).read()
        manifest += ("\n[library %d]\nconference = 1\nname = Rebuild Shelf\npath = C:\\FILES\\RBTEST\n"
                     "listing = rb.bbs\n" % LIBRARY)
        if churn_library is not None:
            manifest += ("\n[conference 9]\nname = Churn\n\n[library %d]\nconference = 9\nname = Churn Shelf\n"
                         "path = C:\\FILES\\RBTEST\nlisting = churn.bbs\n" % CHURN_LIBRARY)
            open(os.path.join(self.db, "churn.bbs"), "w").write(churn_library)
        open(os.path.join(self.db, "bbs.ini"), "w").write(manifest)
        open(os.path.join(self.db, "rb.bbs"), "w").write(listing)
        r = subprocess.run([self.hgd, "build", *args, os.path.join(self.db, "bbs.ini"), self.data],
                           capture_output=True, text=True, timeout=60)
        assert r.returncode == 0, r.stdout + r.stderr
        return r.stdout

    def dump(self):
        """fileId -> (name, downloadCount) of the test's libraries, as hgd dump shows them."""
        out = subprocess.run([self.hgd, "dump", self.data], capture_output=True, text=True, timeout=60,
                             check=True).stdout
        found = {}
        for m in re.finditer(r"fileId (\d+), libraryId (7[12]), downloadCount (\d+)\n(?:.*\n){3}\s+name \"([^\"]*)\"",
                             out):
            found[int(m.group(1))] = (m.group(4), int(m.group(3)))
        return found

    def ids(self):
        return {name: fid for fid, (name, _) in self.dump().items()}

    def check(self):
        r = subprocess.run([self.hgd, "check", self.data], capture_output=True, text=True, timeout=60)
        assert r.returncode == 0, r.stdout + r.stderr


class Caller(TelnetCaller):
    """A caller of the test's shelf: its results list starts with "rbq"."""

    def selected_row(self):
        for y in range(4, 20):
            if self.screen.buffer[y][4].bg == "blue" and self.screen.display[y][4:7] == "rbq":
                return y
        return None

    def key(self, keys):
        """Sends keys and waits for the screen's answer (a loaded machine may take a while)."""
        n = len(self.data)
        self.send(keys, 0.02)
        end = time.time() + 2
        while time.time() < end and len(self.data) == n and not self.closed:
            self.pump(0.02)
        self.pump(0.08)

    def pick(self, name):
        """Moves the focus to the results list and its selection to the file called name. A
        list shows its focus only with a row selected, so Down is tried where none is."""
        end = time.time() + 30
        while time.time() < end:
            at, row = self.find(name), self.selected_row()
            assert at, self.text()
            if row is not None and self.list_focused():
                if row == at[1]:
                    return
                self.key("\x1b[B" if row < at[1] else "\x1b[A")
            elif row is None:
                self.key("\x1b[B")
                if self.selected_row() is None:
                    self.key("\t")
            else:
                self.key("\t")
        raise AssertionError("could not select %s:\n%s" % (name, self.text()))

    def login(self, user, password="baker", resume=False):
        self.wait("User name:")
        self.send(user + "\r")
        self.wait("Password:")
        self.send(password + "\r")
        self.to_menu(20)
        self.send("s")
        end = time.time() + 20
        while time.time() < end:
            if "Resume previous search?" in self.text():
                self.press("[ Yes ]" if resume else "[ No ]")
                break
            if "search criteria" in self.text():
                break
            self.pump(0.1)
        if resume:
            self.wait("Search Results")
        else:
            self.wait("search criteria")

    def search(self, found=len(STABLE)):
        self.send("rbq\r")
        self.wait("Search netted %d matches" % found, 30)

    def queue(self, names):
        for n, name in enumerate(names, 1):
            self.pick(name)
            self.press("[DL Queue]")
            self.wait("%d file%s in the download queue" % (n, "" if n == 1 else "s"))

    def full_description(self, name):
        self.pick(name)
        self.press("[Full Desc]")
        self.wait("Full File Information")
        text = self.text()
        self.send("\x1b")  # Ok
        self.wait("Search Results")
        return text

    def leave(self, download):
        """OK in the results, then Yes or No to the download prompt."""
        self.press("[ OK ]")
        self.wait("Start the download now?")
        if download:
            self.send("\r")
        else:
            self.press("[ No ]")

    def download(self, work, names, handed=None):
        """Yes to the download prompt, then rz: the files that arrived, checked against their
        sources."""
        self.wait("Your downloads: %d file" % (len(names) if handed is None else handed))
        got = tempfile.mkdtemp(dir=work)
        status = self.receive(got)
        assert status == 0, open(os.path.join(got, "..", "rz.err"), "rb").read()
        self.wait("%d of %d file%s arrived." % (len(names), len(names), "" if len(names) == 1 else "s"))
        self.goodbye()
        assert sorted(os.listdir(got)) == sorted(names), (os.listdir(got), names)
        for name in names:
            assert sha(open(os.path.join(got, name), "rb").read()) == sha(STABLE_DATA[name]), name + " differs"
        shutil.rmtree(got)


def churn_build(k, rng):
    """The k-th build's listings: churn files in and out behind the stable ones, the renamed
    ones under their two names in turn, and the churn library with its conference in two of
    every three builds."""
    churn = []
    for i, name in enumerate(CHURN):
        if i < RENAMED:
            renamed = name.replace(".bin", "ab"[k % 2] + ".bin")
            churn.append(Bbs.line(renamed, 7, "churn file") + [" @id=%d" % (90000 + i)])
        elif rng.random() < 0.5:
            churn.append(Bbs.line(name, 7, "churn file"))
    library = None
    if k % 3 != 0:
        library = "".join("\n".join(Bbs.line(n, 7, "churn file")) + "\n" for n in CHURN if rng.random() < 0.3)
    return churn, library


def group_loop(server, bbs, work):
    ids = bbs.ids()
    stable_ids = {name: ids[name] for name, _ in STABLE}
    rng = random.Random(32)
    stop = threading.Event()
    done = {"builds": 0, "held": [], "errors": [], "kept": 0, "added": 0, "removed": 0, "renamed": 0,
            "meanwhile": 0}
    uses = {}
    arrived = {name: 0 for name, _ in STABLE}
    lock = threading.Lock()
    start = time.time()

    def builder():
        try:
            while done["builds"] < 3 * BUILDS and time.time() - start < LOOP_SECONDS:
                enough_uses = len(uses) == 4 and min(uses.values()) >= 5
                if done["builds"] >= BUILDS and enough_uses:
                    break
                churn, library = churn_build(done["builds"], rng)
                out = bbs.build(bbs.listing(churn=churn), library)
                m = re.search(r"file\.hgd\.lock held ([0-9.]+) ms; counts the host made during the build: (\d+)", out)
                assert m, out
                done["held"].append(float(m.group(1)))
                done["meanwhile"] += int(m.group(2))
                m = re.search(r"^ids: (\d+) kept, (\d+) added, (\d+) removed, (\d+) renamed", out, re.M)
                assert m, out
                for key, value in zip(("kept", "added", "removed", "renamed"), m.groups()):
                    done[key] += int(value)
                done["builds"] += 1
                time.sleep(0.05)
        except BaseException as e:  # noqa: BLE001 (reported by the main thread)
            done["errors"].append("builder: %r" % e)
        finally:
            stop.set()

    def caller(n):
        user = "c%d" % n
        uses[user] = 0
        r = random.Random(n)
        try:
            while not stop.is_set() and uses[user] < 60:
                c = Caller(server.port)
                c.login(user)
                c.search()
                names = r.sample([name for name, _ in STABLE], r.randint(1, 2))
                if r.random() < 0.5:
                    text = c.full_description(names[0])
                    assert "The long description of %s." % names[0] in text, text
                c.queue(names)
                c.leave(download=True)
                c.download(work, names)
                with lock:
                    for name in names:
                        arrived[name] += 1
                uses[user] += 1
        except BaseException as e:  # noqa: BLE001
            done["errors"].append("%s after %d uses: %r" % (user, uses[user], e))
            stop.set()

    threads = [threading.Thread(target=builder)] + [threading.Thread(target=caller, args=(n,))
                                                    for n in range(1, 5)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(LOOP_SECONDS + 120)
    assert not any(t.is_alive() for t in threads), "a thread of the loop did not end"
    assert not done["errors"], "\n".join(done["errors"])
    assert done["builds"] >= BUILDS, "only %d builds" % done["builds"]

    log = server.log()
    total = sum(arrived.values())
    # Every download that arrived was counted, under the lock, in the file.hgd of its moment.
    counted = re.findall(r"download count of file (\d+): (.*)", log)
    assert len(counted) == total, (len(counted), total)
    assert all(what == "counted" for _, what in counted), [c for c in counted if c[1] != "counted"]
    for bad in ("not in the host database", "download refused", "nothing counted"):
        assert bad not in log, bad
    after = bbs.dump()
    for name, fid in stable_ids.items():
        assert after[fid] == (name, arrived[name]), (name, after[fid], arrived[name])
    bbs.check()
    # The first build gives the renamed files their ids; each one after renames them.
    assert done["renamed"] == RENAMED * (done["builds"] - 1), done
    assert done["added"] > done["builds"] and done["removed"] > done["builds"], done
    held = sorted(done["held"])
    print("loop: %d builds in %.0f s (%d files kept, %d added, %d removed, %d renamed in all) while 4 "
          "callers made %s uses and %d downloads; file.hgd.lock held %.1f ms at most (median %.1f ms); "
          "%d counts made during a build carried over"
          % (done["builds"], time.time() - start, done["kept"], done["added"], done["removed"],
             done["renamed"], sorted(uses.values()), total, held[-1], held[len(held) // 2],
             done["meanwhile"]))
    assert held[-1] < 2000, "the build held the host's lock for %.0f ms" % held[-1]


def group_queue(server, bbs, work):
    stable = [n for n, _ in STABLE]
    before = bbs.ids()
    # A queue kept from a use (No to the download prompt) ...
    c = Caller(server.port)
    c.login("ann")
    c.search()
    c.queue(["rbq2.bin", "rbq5.bin"])
    c.leave(download=False)
    c.goodbye()
    # ... across a rebuild that adds a file at the top of the shelf: nothing is renumbered,
    # and the use after it is handed the files it queued.
    out = bbs.build(bbs.listing(["rbqnew.bin"] + stable))
    assert re.search(r"^ids: \d+ kept, 1 added, 0 removed, 0 renamed", out, re.M), out
    after = bbs.ids()
    assert all(after[name] == fid for name, fid in before.items()), (before, after)
    c = Caller(server.port)
    c.login("ann")
    c.send("\x1b")  # Cancel the search, asked first: the kept queue is offered
    c.send("y")
    c.wait("Start the download now?")
    c.send("\r")
    c.download(work, ["rbq2.bin", "rbq5.bin"])

    # A kept queue across a rebuild that removes one of its files: the host refuses that one
    # as not available and hands over the other.
    c = Caller(server.port)
    c.login("ann")
    c.search(len(STABLE) + 1)
    c.queue(["rbq1.bin", "rbq6.bin"])
    c.leave(download=False)
    c.goodbye()
    out = bbs.build(bbs.listing(stable[:-1]))
    assert re.search(r"^ids: \d+ kept, 0 added, 2 removed, 0 renamed", out, re.M), out
    c = Caller(server.port)
    c.login("ann")
    c.send("\x1b")
    c.send("y")
    c.wait("Start the download now?")
    c.send("\r")
    c.download(work, ["rbq1.bin"], handed=1)
    server.wait_log("download refused: file %d" % before["rbq6.bin"])
    counts = bbs.dump()
    for name in ("rbq1.bin", "rbq2.bin", "rbq5.bin"):
        assert counts[before[name]] == (name, 1), (name, counts)
    bbs.check()


def group_results(server, bbs, work):
    stable = [n for n, _ in STABLE]
    before = bbs.ids()
    c = Caller(server.port)
    c.login("ann")
    c.search()
    c.press("[ OK ]")  # the queue is empty: the use ends, its results stay
    c.goodbye()
    # A file between rbq1 and rbq2: rbq1's record stays where it was, the others move; every id
    # stays.
    bbs.build(bbs.listing(stable[:1] + ["rbqmid.bin"] + stable[1:]))
    assert all(bbs.ids()[n] == before[n] for n in stable)
    c = Caller(server.port)
    c.login("ann", resume=True)
    c.wait("Search netted %d matches" % len(STABLE))  # the kept results, as they were
    # The record that stayed reads as before.
    assert "The long description of rbq1.bin." in c.full_description("rbq1.bin")
    # A moved record: the module finds another file at its offset.
    text = c.full_description("rbq3.bin")
    assert "An error has occurred accessing this file" in text and "rbq3.bin." not in text, text
    for button in ("[Preview]", "[DL Queue]"):
        c.pick("rbq3.bin")
        c.press(button)
        c.wait("That file is no longer available.")
        c.send("\r")
        c.wait("Search Results")
    assert "Download queue is empty." in c.text(), c.text()
    c.close()


def main():
    group, plughost, module, sample, hgd, source_db = sys.argv[1:7]
    if not shutil.which("rz") or not shutil.which("sz"):
        print("skipped: lrzsz is not installed (apt-get install lrzsz)")
        return 77
    work = tempfile.mkdtemp(prefix="lorvexf-rebuild-")
    bbs = Bbs(hgd, source_db)
    server = Server(plughost, module, sample, extra=users(sample, 4), prepare=bbs.prepare)
    try:
        globals()["group_" + group](server, bbs, work)
    except BaseException:
        print("server log (end):\n" + server.log()[-20000:])
        raise
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    print("ok: " + group)
    return 0


if __name__ == "__main__":
    sys.exit(main())
