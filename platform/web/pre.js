// The page's side of the browser backend, run inside the game's module: the data folder
// on IndexedDB (flushed after every save), the clipboard copy the game reads, audio that
// starts on the first touch, and the back gesture as the back key.
/* global Module, FS, IDBFS, ENV, addRunDependency, removeRunDependency */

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

  Module.postRun = Module.postRun || [];
  Module.postRun.push(function () {
    // After SDL's own handlers, so the game has seen the page going away.
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState !== "hidden") return;
      Module._askew_web_frame_now();
      askewFlush();
    });
    // The back gesture or button: one history entry of our own, pressed as Escape.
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
      trapBack();
      Module._askew_web_press(kKeyBack, 0);
    });
  });
}
