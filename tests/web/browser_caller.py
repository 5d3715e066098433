#!/usr/bin/python3
"""A caller in a real headless Chromium, driven by Selenium, for the server's
browser tests. The C++ test starts the server and checks the game's files;
this plays the page as a person would and reads what the terminal shows
from window.term's buffer.

    browser_caller.py URL SCENARIO NAME PASSWORD

Prints "step: ..." lines as it goes and exits 0 when the scenario held,
1 (with the reason and the screen) when not, 77 when Chromium cannot start.
Every wait has a deadline, so it always ends by itself.
"""

import os
import shutil
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    print("skip: python3-selenium is not installed")
    sys.exit(77)

DEADLINE = 30  # seconds for any one thing to show


class Failed(Exception):
    pass


def start_browser(profile):
    chromium = os.environ.get("VARNO_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    driver_path = os.environ.get("VARNO_CHROMEDRIVER") or shutil.which("chromedriver")
    if not chromium or not driver_path:
        print("skip: chromium or chromedriver is not on PATH")
        sys.exit(77)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1280,800", "--user-data-dir=" + profile):
        options.add_argument(flag)
    # Chromium's sandbox will not start as root; a user's run keeps it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    try:
        return webdriver.Chrome(service=Service(driver_path), options=options)
    except WebDriverException as e:
        print("skip: Chromium cannot start here: " + str(e).splitlines()[0])
        sys.exit(77)


SCREEN_JS = """
const b = window.term ? window.term.buffer.active : null;
if (!b) return null;
const lines = [];
for (let i = 0; i < b.length; i++) lines.push(b.getLine(i).translateToString(true));
return lines.join("\\n");
"""


class Caller:
    def __init__(self, driver, url):
        self.driver = driver
        self.url = url

    def screen(self):
        return self.driver.execute_script(SCREEN_JS) or ""

    def wait(self, what, test):
        until = time.monotonic() + DEADLINE
        while time.monotonic() < until:
            value = test()
            if value:
                return value
            time.sleep(0.05)
        raise Failed("waited in vain for " + what)

    def expect(self, text):
        """The text on the screen, then nothing more arriving for a moment:
        the door waits for a key."""
        self.wait('"' + text + '"', lambda: text in self.screen())
        last, quiet = None, 0
        until = time.monotonic() + DEADLINE
        while quiet < 5:
            if time.monotonic() > until:
                raise Failed('the screen kept changing after "' + text + '"')
            now = self.driver.execute_script(
                "return window.term.buffer.active.cursorY + ',' + window.term.buffer.active.cursorX + ',' + "
                "window.varnoBytes")
            quiet = quiet + 1 if now == last else 0
            last = now
            time.sleep(0.04)
        print("step: saw " + text, flush=True)

    def type(self, keys):
        # Enter as the key a person presses: xterm.js sends it as CR.
        self.driver.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea").send_keys(keys.replace("\r", Keys.ENTER))

    def answer(self, text, keys):
        self.expect(text)
        self.type(keys)

    def log_in(self, name, password, new_account):
        self.driver.get(self.url)
        title = self.driver.title
        if "Varno" not in title:
            raise Failed("the title is " + repr(title))
        self.driver.find_element(By.ID, "name").send_keys(name)
        self.driver.find_element(By.ID, "password").send_keys(password)
        box = self.driver.find_element(By.ID, "new")
        if box.is_selected() != new_account:
            box.click()
        self.driver.find_element(By.ID, "play").click()

    def login_message(self):
        return self.wait("the login's answer",
                         lambda: self.driver.find_element(By.ID, "message").text or
                         (self.driver.execute_script("return !!window.term") and "(terminal)"))

    def new_gang_leader(self, alias, gang):
        self.answer("Press any key to walk in.", " ")
        self.answer("Press any key to start the game.", " ")
        self.answer("Press any key to continue.", " ")
        self.answer("What name will the street", alias + "\r")
        self.answer("New Player", "S")
        self.answer("What would you like to call your gang?", gang + "\r")
        self.expect("Main Menu")


def check(condition, what):
    if not condition:
        raise Failed(what)


def check_look(c):
    """80x25, the CGA palette, the font, and the door's colours as cells."""
    t = c.driver.execute_script(
        "const t = window.term; return {cols: t.cols, rows: t.rows, theme: t.options.theme,"
        " font: document.fonts.check(\"16px 'Varno Mono'\"),"
        " family: t.options.fontFamily};")
    check(t["cols"] == 80 and t["rows"] == 25, "the terminal is %sx%s" % (t["cols"], t["rows"]))
    check(t["theme"]["yellow"].lower() == "#aa5500" and t["theme"]["brightWhite"].lower() == "#ffffff",
          "the palette is not the PC's: %r" % t["theme"])
    check(t["font"] and "Varno Mono" in t["family"], "the served font is not in use")
    # Some text of the main menu is drawn in one of the bright colours, as
    # the page shows it (the door asks for them as bold).
    drawn = c.driver.execute_script("""
        const seen = new Set();
        for (const span of document.querySelectorAll(".xterm-rows span"))
          if (span.textContent.trim()) seen.add(getComputedStyle(span).color);
        return Array.from(seen);""")
    bright = {"rgb(85, 85, 85)", "rgb(255, 85, 85)", "rgb(85, 255, 85)", "rgb(255, 255, 85)",
              "rgb(85, 85, 255)", "rgb(255, 85, 255)", "rgb(85, 255, 255)", "rgb(255, 255, 255)"}
    check(bright & set(drawn), "no text of the menu is in a bright colour: %r" % drawn)
    # The whole 80x25 screen in the window, at 1280x800 and on a phone held
    # sideways, and nothing else on the page.
    for width, height in ((1280, 800), (740, 360)):
        c.driver.set_window_size(width, height)
        c.wait("the terminal to fit %dx%d" % (width, height), lambda: c.driver.execute_script("""
            const r = document.querySelector(".xterm-screen").getBoundingClientRect();
            return r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight &&
                   (r.width >= window.innerWidth * 0.6 || r.height >= window.innerHeight * 0.6);"""))
        check(c.driver.execute_script("return document.getElementById('login').offsetHeight") == 0,
              "the login form is still on the page")
    c.driver.set_window_size(1280, 800)
    # Blink shows as the bright background of its colour, across a split sequence.
    shown = c.driver.execute_script("""
        const f = new window.BlinkAsBrightBackground(), enc = new TextEncoder(), dec = new TextDecoder();
        return [dec.decode(f.filter(enc.encode("a\\x1b[5;4"))) + "|" + dec.decode(f.filter(enc.encode("4mb"))),
                dec.decode(f.filter(enc.encode("\\x1b[0mc")))];""")
    check(shown == ["a|\x1b[104mb", "\x1b[0;49mc"], "blink is drawn as %r" % shown)


def check_limits(c):
    """A message past the size limit closes the socket as too big."""
    code = c.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const s = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/session", "varno");
        s.onopen = () => s.send("x".repeat(5000));
        s.onclose = (e) => done(e.code);""")
    check(code == 1009, "an oversized message closed the socket with %r" % code)
    print("step: oversized message refused", flush=True)


def wait_for_go(c):
    """The C++ test checks the game's files at this point, then lets us on."""
    go = os.environ.get("VARNO_GO_FILE")
    if go:
        c.wait("the test's go-ahead", lambda: os.path.exists(go))
        os.remove(go)


def play(c, name, password):
    c.log_in(name, password, True)
    check(c.login_message() == "(terminal)", "the login failed: " + c.login_message())
    c.new_gang_leader("Webber", "Net Runners")
    for text in ("Send some mail", "Change locations", "Do something here", "List all players",
                 "Who is playing right now", "Quit this game"):
        check(text in c.screen(), "the main menu has no " + repr(text))
    check_look(c)
    print("step: main menu read", flush=True)
    wait_for_go(c)
    check_limits(c)
    c.type("W")
    c.answer("Players Playing Right Now", " ")
    check("WEBBER" in c.screen(), "the player list lacks the caller")
    # The street, where a new player stands, and back.
    c.answer("Main Menu", "D")
    c.expect("Actions")
    check("A STREET IN VARNO" in c.screen(), "the street is not shown")
    c.type("M")
    c.expect("Main Menu")
    print("step: went to the street and back", flush=True)
    # The door ends the session: the page says the line has closed.
    c.type("Q")
    c.wait("the end of the session", lambda: "The connection has closed." in c.screen())
    print("step: quit", flush=True)


def close_tab(c, name, password):
    """A caller in the door closes his tab (the browser goes on)."""
    c.log_in(name, password, True)
    check(c.login_message() == "(terminal)", "the login failed: " + c.login_message())
    c.expect("Press any key to walk in.")
    print("step: playing", flush=True)
    wait_for_go(c)
    playing = c.driver.current_window_handle
    c.driver.switch_to.new_window("tab")
    other = c.driver.current_window_handle
    c.driver.switch_to.window(playing)
    c.driver.close()
    c.driver.switch_to.window(other)
    print("step: tab closed", flush=True)
    wait_for_go(c)


def wrong_password(c, name, password):
    """A wrong password is refused on the page, which stays usable."""
    c.log_in(name, password + "x", False)
    message = c.login_message()
    check(message == "Wrong password.", "a wrong password got " + repr(message))
    check(c.driver.find_element(By.ID, "play").is_enabled(), "the form cannot be sent again")
    print("step: refused", flush=True)


def meet(c, name, password):
    """At the main menu while a telnet caller joins; then the list names him."""
    c.log_in(name, password, True)
    check(c.login_message() == "(terminal)", "the login failed: " + c.login_message())
    c.new_gang_leader("Webber", "Net Runners")
    print("step: main menu read", flush=True)
    wait_for_go(c)
    c.type("W")
    c.expect("Players Playing Right Now")
    check("TELLY" in c.screen() and "WEBBER" in c.screen(), "the player list lacks a caller")
    print("step: saw the telnet caller", flush=True)
    c.type(" ")
    c.answer("Main Menu", "Q")
    c.wait("the end of the session", lambda: "The connection has closed." in c.screen())


SCENARIOS = {"meet": meet, "play": play, "close-tab": close_tab, "wrong-password": wrong_password}


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    url, scenario, name, password = sys.argv[1:]
    profile = tempfile.mkdtemp(prefix="varno-chromium-")
    driver = start_browser(profile)
    c = Caller(driver, url)
    try:
        if scenario not in SCENARIOS:
            print("unknown scenario " + scenario)
            return 2
        SCENARIOS[scenario](c, name, password)
        print("done", flush=True)
        return 0
    except (Failed, WebDriverException) as e:
        print("failed: " + str(e), flush=True)
        try:
            print("screen:\n" + c.screen(), flush=True)
        except WebDriverException:
            pass
        return 1
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
