"""The caller of the setup guide's last section: inetutils telnet in an 80 x 25 pty, read
through pyte, logs in on the loopback, passes the message of the day, chooses the search in
the menu, declines to resume an earlier search, searches for a text, reads the number of
matches, leaves the search with Esc and the call with goodbye, answering both questions.
Every wait is bounded in time.
  guide_caller.py PORT NAME PASSWORD SEARCH EXPECTED"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
from netclient import Caller  # noqa: E402


def main():
    port, name, password, search, expected = sys.argv[1:6]
    c = Caller(int(port), "ansi")
    try:
        c.login(name, password)
        c.to_menu()
        c.send("s")
        # A caller with results kept from an earlier use is offered them first: No.
        c.wait("Lorvex")
        c.pump(0.5)
        if "Resume previous search?" in c.text():
            c.focus_on("[ No ]")
            c.send(" ")
        c.wait("search criteria")
        c.send(search + "\r")
        c.wait(expected)
        c.send("\x1b")
        c.wait("Do you want to leave the file search?")
        c.send("y")
        c.goodbye()
        print("the caller %s searched for %s: %s" % (name, search, expected))
    except AssertionError as e:
        print("the caller %s failed: %s" % (name, e))
        return 1
    finally:
        c.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
