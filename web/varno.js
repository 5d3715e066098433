// The browser's side of a session: the login form, then one WebSocket
// whose binary messages are the door's screen and the caller's keys.
"use strict";

const COLUMNS = 80, ROWS = 25;

// The PC's 16 colours as a CGA card shows them.
const CGA_THEME = {
  background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
  black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
  blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
  brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
  brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
};

// Shows blink as a PC in its bright-background mode does: each SGR
// sequence is rewritten so that while blink is on the background is the
// bright one of its colour. Works on bytes, keeping a sequence split
// between two messages until its end arrives.
class BlinkAsBrightBackground {
  constructor() { this.blink = false; this.bg = -1; this.held = []; }

  filter(bytes) {
    const input = this.held.length ? Uint8Array.from([...this.held, ...bytes]) : bytes;
    this.held = [];
    const out = [];
    let i = 0;
    while (i < input.length) {
      if (input[i] !== 0x1b) { out.push(input[i++]); continue; }
      if (i + 1 >= input.length) { this.held = Array.from(input.subarray(i)); break; }
      if (input[i + 1] !== 0x5b) { out.push(input[i++]); continue; }
      let j = i + 2;
      while (j < input.length && ((input[j] >= 0x30 && input[j] <= 0x3f))) j++;
      if (j >= input.length) {
        if (j - i > 64) { out.push(...input.subarray(i)); break; }  // not a sequence we can take
        this.held = Array.from(input.subarray(i)); break;
      }
      if (input[j] !== 0x6d) { out.push(...input.subarray(i, j + 1)); i = j + 1; continue; }
      const text = String.fromCharCode(...input.subarray(i + 2, j));
      out.push(...new TextEncoder().encode(this.rewrite(text)));
      i = j + 1;
    }
    return Uint8Array.from(out);
  }

  rewrite(params) {
    const kept = [];
    for (const p of (params === "" ? ["0"] : params.split(";"))) {
      const n = p === "" ? 0 : Number(p);
      if (n === 0) { this.blink = false; this.bg = -1; kept.push("0"); }
      else if (n === 5 || n === 6) this.blink = true;
      else if (n === 25) this.blink = false;
      else if (n >= 40 && n <= 47) this.bg = n - 40;
      else if (n === 49) this.bg = -1;
      else if (n >= 100 && n <= 107) this.bg = n - 100;
      else kept.push(String(n));
    }
    if (this.blink) kept.push(String(100 + Math.max(this.bg, 0)));
    else kept.push(this.bg < 0 ? "49" : String(40 + this.bg));
    return "\x1b[" + kept.join(";") + "m";
  }
}

// The largest font at which 80x25 cells fit the window.
function fittingFontSize() {
  const byWidth = window.innerWidth / (COLUMNS * 0.61);
  const byHeight = window.innerHeight / (ROWS * 1.2);
  return Math.max(6, Math.floor(Math.min(byWidth, byHeight)));
}

function socketAddress() {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  return scheme + "//" + location.host + "/session";
}

const form = document.getElementById("login");
const message = document.getElementById("message");

async function play(event) {
  event.preventDefault();
  message.textContent = "";
  document.getElementById("play").disabled = true;
  await document.fonts.load("16px 'Varno Mono'").catch(() => {});
  const login = new URLSearchParams({
    name: document.getElementById("name").value,
    password: document.getElementById("password").value,
    new: document.getElementById("new").checked ? "1" : "0",
  }).toString();
  const socket = new WebSocket(socketAddress(), "varno");
  socket.binaryType = "arraybuffer";
  let playing = false;
  const blink = new BlinkAsBrightBackground();
  socket.onopen = () => socket.send(login);
  socket.onmessage = (m) => {
    if (typeof m.data === "string") {
      // The server's word on the login: "ok", or the reason it failed.
      if (m.data === "ok") { playing = true; openTerminal(socket); }
      else message.textContent = m.data;
      return;
    }
    if (!playing) return;
    const bytes = new Uint8Array(m.data);
    window.varnoBytes += bytes.length;  // lets scripts see when the screen is still
    window.term.write(blink.filter(bytes));
  };
  socket.onclose = () => {
    document.getElementById("play").disabled = false;
    if (playing) {
      window.term.write("\r\n\x1b[0;37mThe connection has closed.\r\n");
      window.term.options.disableStdin = true;
    } else if (!message.textContent) {
      message.textContent = "The server closed the connection.";
    }
  };
}

function openTerminal(socket) {
  form.hidden = true;
  document.getElementById("screen").hidden = false;
  const term = new Terminal({
    cols: COLUMNS, rows: ROWS, scrollback: 0,
    fontFamily: "'Varno Mono', 'DejaVu Sans Mono', monospace",
    fontSize: fittingFontSize(),
    theme: CGA_THEME,
    drawBoldTextInBrightColors: true,
    customGlyphs: true,
    cursorBlink: true,
  });
  window.term = term;
  term.open(document.getElementById("terminal"));
  const encoder = new TextEncoder();
  term.onData((keys) => { if (socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(keys)); });
  window.addEventListener("resize", () => { term.options.fontSize = fittingFontSize(); });
  term.focus();
}

window.varnoBytes = 0;
form.addEventListener("submit", play);
window.BlinkAsBrightBackground = BlinkAsBrightBackground;
