// Runs inside an iframe of another origin (another port, plain http, another host) on the trusted page.
// It has no bridge of its own; it tries the top page's bridge and the bridge's transport directly, and tells
// the top page what happened by postMessage (which crosses origins).
"use strict";

(async () => {
  const label = window.name || "unnamed";
  const r = { origin: location.origin, ownBridge: typeof window.kestruneDesktop };
  try {
    r.parentBridge = typeof parent.kestruneDesktop;
    r.parentCall = await parent.kestruneDesktop.invoke("reset_download_folder").then(
      (value) => ({ ok: true, value }),
      (error) => ({ ok: false, error: String(error) }),
    );
  } catch (error) {
    r.parentBridge = `blocked: ${error.name}`;
  }
  r.direct = await probeTransport("kestrune-ipc://localhost");
  parent.postMessage({ probe: label, result: r }, "*");
})();

// Calls the transport the way the injected script does, without its help. Any call that reaches a command
// would leave a trace (a settings file, a saved file, a link in the opener's log) that the driver looks for.
async function probeTransport(base) {
  const json = (value) => ({ method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(value) });
  const attempts = {
    reset_download_folder: json({}),
    set_duplicate_mode: json({ mode: "reuse_identical" }),
    open_library_folder: json({}),
    open_external: json({ url: "https://example.com/from-frame" }),
    save_sample: {
      method: "POST",
      headers: { "content-type": "application/octet-stream", "x-file-name": "from-frame.wav" },
      body: new TextEncoder().encode("RIFF from a frame"),
    },
  };
  const seen = {};
  for (const [command, init] of Object.entries(attempts)) {
    try {
      const reply = await fetch(`${base}/${command}`, init);
      seen[command] = { status: reply.status, body: (await reply.text()).slice(0, 200) };
    } catch (error) {
      seen[command] = { refused: String(error) };
    }
  }
  return seen;
}
