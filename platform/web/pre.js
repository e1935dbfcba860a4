// The page's side of the browser backend, run inside the game's module: the data folder
// on IndexedDB (flushed after every save), the clipboard copy the game reads, audio that
// starts on the first touch, the back gesture as the back key, and a text box for the
// on-screen keyboard.
/* global Module, FS, IDBFS, ENV, addRunDependency, removeRunDependency, HEAPU8,
   lengthBytesUTF8, stringToUTF8, UTF8ToString, _malloc, _free */

const askewOnPage = typeof document !== "undefined";  // not in the engine's worker

// The data folder lives in memory; IndexedDB keeps it between visits.
let askewFlushing = false;
let askewFlushAgain = false;
Module.askewFlushes = 0;  // finished flushes, and whether one is still to finish (for tests)
Module.askewFlushing = function () {
  return askewFlushing || askewFlushAgain;
};
function askewFlush() {
  if (askewFlushing) {
    askewFlushAgain = true;
    return;
  }
  askewFlushing = true;
  FS.syncfs(false, function (err) {
    askewFlushing = false;
    if (err) console.warn("askew: saving to IndexedDB failed: " + err);
    else Module.askewFlushes++;
    if (askewFlushAgain) {
      askewFlushAgain = false;
      askewFlush();
    }
  });
}

if (askewOnPage) {
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    ENV.ASKEW_ASSETS_DIR = "/assets";
    ENV.ASKEW_DATA_DIR = "/data";
    // The online services come from the page's own server (see scripts/web/serve.py).
    ENV.ASKEW_ONLINE_SERVER = new URL("services", document.baseURI).pathname;
    FS.mkdir("/data");
    FS.mount(IDBFS, {}, "/data");
    addRunDependency("askew-data");
    FS.syncfs(true, function (err) {
      if (err) console.warn("askew: cannot read saved data: " + err);
      removeRunDependency("askew-data");
    });
    // Every save ends by renaming a finished file over the old one (a removal only
    // ever drops a file): either is a change worth keeping at once.
    for (const name of ["rename", "unlink"]) {
      const original = FS[name];
      FS[name] = function () {
        const result = original.apply(FS, arguments);
        if (String(arguments[arguments.length - 1]).startsWith("/data/")) askewFlush();
        return result;
      };
    }
  });

  // SDL's audio asks for this when it makes its AudioContext: browsers keep the
  // context silent until the player touches the page.
  // eslint-disable-next-line no-unused-vars
  var autoResumeAudioContext = function (context) {
    const events = ["pointerdown", "touchend", "keydown", "mousedown"];
    const resume = function () {
      if (context.state !== "running") context.resume();
      if (context.state === "running") {
        for (const e of events) document.removeEventListener(e, resume, true);
      }
    };
    for (const e of events) document.addEventListener(e, resume, true);
  };

  // The game reads the clipboard synchronously, so the page keeps the last text that
  // was pasted into it or copied from it.
  Module.askewClipboard = "";
  const refreshClipboard = function () {
    if (!navigator.permissions || !navigator.clipboard) return;
    navigator.permissions.query({ name: "clipboard-read" }).then(function (p) {
      if (p.state !== "granted") return;  // never prompt without a paste
      navigator.clipboard.readText().then(function (t) {
        Module.askewClipboard = t;
      }, function () {});
    }, function () {});
  };
  window.addEventListener("focus", refreshClipboard);

  // SDL swallows Ctrl+V, and then the browser would not paste: let the paste happen
  // and press the keys for the game once its text is here.
  const kKeyV = 118;
  window.addEventListener("keydown", function (e) {
    if (e.isTrusted && (e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "v") {
      e.stopImmediatePropagation();
    }
  }, true);
  document.addEventListener("paste", function (e) {
    Module.askewClipboard = e.clipboardData ? e.clipboardData.getData("text/plain") : "";
    e.preventDefault();
    if (Module._askew_web_press) Module._askew_web_press(kKeyV, 1);
  });

  // Typed text. A phone shows its keyboard only for a focused text box, so the page keeps a
  // hidden one, focused while the game asks for text. What lands in it goes to the game and
  // leaves at once (a password stays nowhere in the page); a word an IME is still composing
  // goes over as it changes (Backspaces for what changed) and stays until it is done. A
  // space kept before the caret gives Backspace something to delete in an empty box.
  const kHold = " ";
  let entry = null;
  let wanted = false;
  let asks = 0;        // the game's requests for text, to tell a tap that made one
  let composing = false;
  let sent = [];       // the characters of the composition the game has
  const kKeys = { Backspace: 8, Enter: 13, Escape: 27 };

  const edit = function (erased, text) {
    const n = lengthBytesUTF8(text) + 1;
    const p = _malloc(n);
    stringToUTF8(text, p, n);
    Module._askew_web_edit(erased, p);
    HEAPU8.fill(0, p, p + n);
    _free(p);
  };
  const empty = function () {
    sent = [];
    entry.value = kHold;
    entry.setSelectionRange(kHold.length, kHold.length);
  };
  const forward = function () {
    const held = entry.value.startsWith(kHold);
    const now = Array.from(held ? entry.value.slice(kHold.length) : entry.value);
    let same = 0;
    while (same < sent.length && same < now.length && sent[same] === now[same]) same++;
    const erased = sent.length - same + (held ? 0 : 1);
    const added = now.slice(same).join("");
    if (erased > 0 || added) edit(erased, added);
    if (composing) sent = now;
    else empty();
  };
  const textBox = function () {
    if (entry) return entry;
    entry = document.createElement("input");
    entry.id = "askew-text";
    entry.setAttribute("aria-label", "Text for the game");
    for (const [name, value] of [["autocomplete", "off"], ["autocapitalize", "none"],
                                 ["autocorrect", "off"], ["spellcheck", "false"]]) {
      entry.setAttribute(name, value);
    }
    // Focusable, so not display:none; one transparent pixel in the corner, which needs no
    // scrolling into view; 16px text, below which a phone zooms in on a focused box.
    entry.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;margin:0;" +
      "padding:0;border:0;opacity:0;font-size:16px;color:transparent;" +
      "background:transparent;caret-color:transparent;outline:none;pointer-events:none";
    entry.addEventListener("compositionstart", function () { composing = true; });
    entry.addEventListener("compositionend", function () {
      composing = false;
      forward();
    });
    entry.addEventListener("input", forward);
    // These keys go to the game as keys, whatever code the keyboard gave them (SDL would
    // drop a key it cannot place).
    for (const type of ["keydown", "keyup"]) {
      entry.addEventListener(type, function (e) {
        const key = kKeys[e.key];
        if (key === undefined || e.isComposing || e.ctrlKey || e.altKey || e.metaKey) return;
        e.preventDefault();
        e.stopPropagation();
        if (e.type === "keyup") return;
        if (key === kKeys.Backspace) edit(1, "");
        else Module._askew_web_press(key, 0);
      });
    }
    document.body.appendChild(entry);
    empty();
    return entry;
  };
  const focusTextBox = function () {
    if (document.activeElement !== entry) entry.focus({ preventScroll: true });
  };
  Module.askewTextInput = function (on, secret) {
    wanted = on;
    textBox();
    if (!on) {
      // Later, so that moving from one field to the next keeps the keyboard up.
      setTimeout(function () {
        if (wanted) return;
        entry.blur();
        composing = false;
        empty();
      }, 0);
      return;
    }
    ++asks;
    const type = secret ? "password" : "text";  // no suggestions, nothing learnt
    if (entry.type !== type) entry.type = type;
    focusTextBox();
  };
  // Phones bring up the keyboard only for a focus inside the player's tap. So when a touch
  // ends (after SDL has queued it) the game gets a frame at once: a field tapped, or a
  // button that opens a form, asks for text within the tap. A tap that asked anew (the
  // player may have put the keyboard away) focuses the box afresh.
  let asksAtTouch = 0;
  Module.postRun = Module.postRun || [];
  Module.postRun.push(function () {
    document.addEventListener("touchstart", function () { asksAtTouch = asks; }, true);
    window.addEventListener("touchend", function () {
      Module._askew_web_frame_now();
      if (!wanted) return;
      if (asks !== asksAtTouch && document.activeElement === entry) entry.blur();
      focusTextBox();
    });
  });

  Module.postRun.push(function () {
    // After SDL's own handlers, so the game has seen the page going away.
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState !== "hidden") return;
      Module._askew_web_frame_now();
      askewFlush();
    });
    // The back gesture or button: one history entry of our own, pressed as Escape. Where
    // the game has nothing left to go back to (the main menu) it asks to leave: the page
    // then goes back past its own entry, or closes an installed app's window.
    const kKeyBack = 27;
    let trapped = false;
    const trapBack = function () {
      if (trapped) return;
      trapped = true;
      history.pushState({ askew: true }, "");
    };
    document.addEventListener("pointerdown", trapBack, true);
    window.addEventListener("popstate", function () {
      trapped = false;
      Module.askewLeaving = false;
      // The press and its release, each in a frame of its own, answered now.
      Module._askew_web_press(kKeyBack, 0);
      Module._askew_web_frame_now();
      Module._askew_web_frame_now();
      if (!Module.askewLeaving) {
        trapBack();
        return;
      }
      if (askewEntriesBefore > 0) history.back();
      else window.close();
    });
  });
}

// The screen-reader mode: the canvas mirrored into a small document beside it, for a player
// who does not see the board. A live region says what the game announces (moves, turns,
// results, achievements); a text field takes moves and commands, which the game reads with
// its own notation reader and answers aloud; buttons read the board and the score, and press
// the controls on screen by their labels. Off by default; switched on from the options page
// or with ?screen-reader=on (=off to leave it), and remembered in this browser.
if (askewOnPage) {
  const kReaderKey = "askew-screen-reader";
  const kKeptLines = 60;  // the log stays short enough to read back
  const stored = function () {
    try { return localStorage.getItem(kReaderKey) === "on"; } catch (e) { return false; }
  };
  const store = function (on) {
    try { localStorage.setItem(kReaderKey, on ? "on" : "off"); } catch (e) { /* private mode */ }
  };
  const asked = new URLSearchParams(location.search).get("screen-reader");
  if (asked === "on" || asked === "off") store(asked === "on");

  let section = null;
  let said = null;
  let controls = null;
  let labels = "";
  let poll = 0;

  const element = function (tag, attributes, text) {
    const e = document.createElement(tag);
    // (Written without destructuring, which this toolchain's minifier drops here.)
    const names = Object.keys(attributes || {});
    for (let i = 0; i < names.length; i++) e.setAttribute(names[i], attributes[names[i]]);
    if (text) e.textContent = text;
    return e;
  };
  const sendLine = function (line) {
    const n = lengthBytesUTF8(line) + 1;
    const p = _malloc(n);
    stringToUTF8(line, p, n);
    Module._askew_web_reader_line(p);
    _free(p);
    Module._askew_web_frame_now();  // answered at once, not at the next animation frame
  };
  // The controls on screen as buttons; rebuilt only when their labels change.
  const refreshControls = function () {
    if (!controls || !Module._askew_web_reader_controls) return;
    const now = UTF8ToString(Module._askew_web_reader_controls());
    if (now === labels) return;
    labels = now;
    controls.replaceChildren();
    now.split("\n").filter(Boolean).forEach(function (label, index) {
      const b = element("button", { type: "button" }, label);
      b.addEventListener("click", function () {
        Module._askew_web_reader_press(index);
        Module._askew_web_frame_now();
        Module._askew_web_frame_now();
      });
      controls.appendChild(b);
    });
  };
  const build = function () {
    section = element("section", { id: "askew-reader", "aria-label": "Askew Chess" });
    // Out of sight but not out of reach: screen readers and the keyboard find it.
    section.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;overflow:hidden;" +
      "clip-path:inset(50%);white-space:nowrap";
    // Keys pressed in here (typing, Enter on a button) are the document's own: the game's
    // keys (SDL, on the window) never see them.
    for (const type of ["keydown", "keyup", "keypress"]) {
      section.addEventListener(type, function (e) { e.stopPropagation(); });
    }
    section.appendChild(element("h1", {}, "Askew Chess"));
    said = element("div", { id: "askew-said", role: "log", "aria-live": "polite",
                            "aria-label": "Announcements" });
    section.appendChild(said);
    const form = element("form", { "aria-label": "Play" });
    const line = element("input", { id: "askew-line", type: "text", autocomplete: "off",
                                    autocapitalize: "none", spellcheck: "false",
                                    "aria-label": "Move or command" });
    form.appendChild(line);
    form.appendChild(element("button", { type: "submit" }, "Play"));
    form.addEventListener("submit", function (e) {
      e.preventDefault();
      const text = line.value.trim();
      line.value = "";
      if (text) sendLine(text);
    });
    section.appendChild(form);
    const reading = element("div", { role: "group", "aria-label": "Read the board" });
    [["Whole board", "board"], ["Score", "score"], ["Commands", "help"]].forEach(function (c) {
      const b = element("button", { type: "button" }, c[0]);
      b.addEventListener("click", function () { sendLine(c[1]); });
      reading.appendChild(b);
    });
    section.appendChild(reading);
    controls = element("div", { role: "group", "aria-label": "On screen" });
    section.appendChild(controls);
    document.body.insertBefore(section, document.body.firstChild);
    labels = "";
    refreshControls();
    poll = setInterval(refreshControls, 400);
  };
  const tearDown = function () {
    clearInterval(poll);
    if (section) section.remove();
    section = said = controls = null;
  };

  Module.askewReader = {
    on: function () { return section !== null; },
    set: function (on) {
      store(on);
      if (on && !section) build();
      if (!on && section) tearDown();
    },
    say: function (text) {
      if (!said) return;
      said.appendChild(element("p", {}, text));
      while (said.childElementCount > kKeptLines) said.firstElementChild.remove();
    },
  };
  Module.postRun = Module.postRun || [];
  Module.postRun.push(function () {
    if (stored()) build();
  });
}

// The history entries before the page's own when it loaded (none in an installed app).
const askewEntriesBefore = askewOnPage ? history.length - 1 : 0;
