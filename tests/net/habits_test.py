"""What a caller does by habit, through inetutils telnet in an 80 x 25 pty read through pyte.
  habits_test.py GROUP PLUGHOST MODULE SAMPLE_DIR
GROUP: keys (Enter on a result, Esc and Ctrl-C that would end the call, Esc at the download
prompt), screens (a resize drawn at once, the focus on the button pressed, typing after help).
Every wait is bounded in time."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netclient import Caller, Server  # noqa: E402

QUESTION = "Do you want to leave the file search?"


def has_focus(c, label):
    at = c.find(label)
    return bool(at) and c.cell(at[0] + 1, at[1]).bg == "red"


def to_results(c, criteria="chess"):
    c.login("ann", "baker")
    c.to_search()
    c.send(criteria + "\r")
    c.wait("Search netted")
    c.pump(0.3)


def group_keys(server):
    queue = os.path.join(server.dir, "bbs", "WORK", "ANN", "lfqueue.tmp")
    c = Caller(server.port, "ansi")
    try:
        to_results(c)
        # The sample's [enter on list]: Enter on a result opens its full description.
        c.send("\x1b[B")  # the first line is selected
        c.send("\r")
        c.wait("Full File Information")
        c.wait("Chess against the computer")
        c.send("\x1b")  # OK: back to the results, nothing asked
        c.wait("Search Results")
        assert QUESTION not in c.text()
        # Esc in the results would end the search: asked first; No goes back.
        c.send("\x1b")
        c.wait(QUESTION)
        assert "[ Yes ]" in c.text() and "[ No ]" in c.text(), c.text()
        c.send("n")
        c.pump(0.3)
        assert QUESTION not in c.text() and "Search Results" in c.text(), c.text()
        # Ctrl-C asks too; Esc to the question goes back.
        c.send("\x03")
        c.wait(QUESTION)
        c.send("\x1b")
        c.pump(0.3)
        assert QUESTION not in c.text() and "Search Results" in c.text(), c.text()
        # A file in the queue, then Esc at the download prompt: No, the queue stays.
        c.focus_on("[DL Queue]")
        c.send(" ")
        c.wait("There is 1 file in the download queue.")
        c.focus_on("[ OK ]")
        c.send(" ")
        c.wait("Start the download now?")
        c.send("\x1b")
        c.goodbye()
        assert os.path.getsize(queue) == 4, "Esc at the download prompt deleted the queue"
    finally:
        c.close()
    server.wait_log("node 1: the call ended")

    # The next call: Ctrl-C twice (the question, then its answer) ends the search; the queue
    # stays, and the menu shows it.
    c = Caller(server.port, "ansi")
    try:
        c.login("ann", "baker")
        c.to_search(until="Resume previous search?")
        c.send("\x03")
        c.wait(QUESTION)
        c.send("\x03")
        c.to_menu()
        assert "1 queued, 0 sent" in c.text(), c.text()
        c.goodbye()
        assert os.path.getsize(queue) == 4
    finally:
        c.close()
    server.wait_log("node 1: the user leaves")


def group_screens(server):
    c = Caller(server.port, "ansi")
    try:
        c.login("ann", "baker")
        c.to_search()
        # Help through its button, closed: typing reaches the search text again.
        c.focus_on("[ Help ]")
        c.send(" ")
        c.wait("File Search Help")
        c.send("\r")
        c.wait("search criteria")
        c.send("chess")
        c.wait("chess___")
        c.send("\r")
        c.wait("Search netted 2 matches")
        c.pump(0.3)
        # A button pressed keeps the focus: after DL Queue, Tab goes on to Preview.
        c.send("\x1b[B")
        c.focus_on("[DL Queue]")
        c.send(" ")
        c.wait("There is 1 file in the download queue.")
        c.pump(0.3)
        assert has_focus(c, "[DL Queue]"), c.text()
        c.send("\t")
        assert has_focus(c, "[Preview]"), c.text()
        assert not has_focus(c, "[New Lorvex]")
        # A window resize is drawn at once, without a key: the status line on the new last row.
        c.p.setwinsize(30, 100)
        c.screen.resize(30, 100)
        end = time.time() + 3
        while time.time() < end and "Tab move" not in c.screen.display[29]:
            c.pump(0.1)
        assert "Tab move" in c.screen.display[29], c.text()
        assert "Search netted 2 matches" in c.text()
    finally:
        c.close()


def main():
    group, plughost, module, sample = sys.argv[1:5]
    if not any(os.access(os.path.join(d, "telnet"), os.X_OK) for d in os.environ["PATH"].split(":")):
        print("skipped: telnet is not installed (apt-get install inetutils-telnet)")
        return 77
    server = Server(plughost, module, sample)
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
