// Every command from a trusted page, with the replies and errors of their common frame.
"use strict";

E2E.run(async () => {
  const r = {};
  const kick = await E2E.fetchBytes("/kestrune/samples/kick-deep.wav");
  const id = "6F1C2A9E-3B47-4D8A-9E52-0C7D41A8B3F1";
  const name = (text) => ({ headers: { "x-file-name": encodeURIComponent(text) } });

  r.getSettings = await E2E.invoke("get_settings");
  r.setReuse = await E2E.invoke("set_duplicate_mode", { mode: "reuse_identical" });
  r.setBadMode = await E2E.invoke("set_duplicate_mode", { mode: "KEEP_BOTH" });
  r.reuseFirst = await E2E.invoke("save_sample", kick, name("reuse.wav"));
  r.reuseSecond = await E2E.invoke("save_sample", kick, name("reuse.wav"));
  r.setKeep = await E2E.invoke("set_duplicate_mode", { mode: "keep_both" });

  r.saveFirst = await E2E.invoke("save_sample", kick, name("kick-deep.wav"));
  r.saveSecond = await E2E.invoke("save_sample", kick, name("kick-deep.wav"));
  // A view into the middle of a buffer: exactly the viewed bytes must arrive.
  r.saveView = await E2E.invoke("save_sample", new Uint8Array(kick, 44, 1000), { headers: { "x-file-name": "My%20Kick%2B1.wav" } });
  r.saveBlob = await E2E.invoke("save_sample", new Blob([kick]), name("blob kick.wav"));
  r.saveTraversal = await E2E.invoke("save_sample", kick, { headers: { "x-file-name": "..%2F..%2Fescape.wav" } });
  r.saveJson = await E2E.invoke("save_sample", { name: "kick.wav" }, name("kick.wav"));
  r.saveEmpty = await E2E.invoke("save_sample", new Uint8Array(0), name("empty.wav"));
  r.saveNoName = await E2E.invoke("save_sample", kick);

  r.prepare = await E2E.invoke("prepare_drag", kick, {
    headers: { "x-sample-id": id, "x-file-name": encodeURIComponent("kick-deep.wav") },
  });
  r.prepareAgain = await E2E.invoke("prepare_drag", kick, {
    headers: { "X-Sample-Id": id.toLowerCase(), "x-file-name": encodeURIComponent("kick-deep.wav") },
  });
  r.prepareBadId = await E2E.invoke("prepare_drag", kick, {
    headers: { "x-sample-id": `{${id}}`, "x-file-name": "kick.wav" },
  });
  r.hasLower = await E2E.invoke("has_drag_file", { sampleId: id.toLowerCase() });
  r.hasUpper = await E2E.invoke("has_drag_file", { sampleId: id });
  r.hasUnknown = await E2E.invoke("has_drag_file", { sampleId: "00000000-0000-4000-8000-000000000000" });
  r.dragUnknown = await E2E.invoke("start_sample_drag", { sampleId: "00000000-0000-4000-8000-000000000000" });

  r.takeCode = await E2E.invoke("take_auth_code");
  r.openWeb = await E2E.invoke("open_external", { url: "HTTPS://Example.COM" });
  r.openMail = await E2E.invoke("open_external", { url: "mailto:support@example.com" });
  r.openFtp = await E2E.invoke("open_external", { url: "ftp://example.com/file" });
  r.openRelative = await E2E.invoke("open_external", { url: "/kestrune" });
  r.openLibrary = await E2E.invoke("open_library_folder");
  r.reset = await E2E.invoke("reset_download_folder");
  r.settingsAfter = await E2E.invoke("get_settings");

  // The transport called directly, without the injected script: what the refused frames try, from the
  // trusted page itself, must work here (so their refusal means something).
  r.direct = {};
  for (const [command, args] of [["get_settings", {}], ["open_external", { url: "https://example.com/direct" }]]) {
    try {
      const reply = await fetch(`kestrune-ipc://localhost/${command}`, {
        method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(args),
      });
      // Cache-Control is a header every page may read: answers are never to be kept, since the page script
      // sets no cache mode of its own.
      r.direct[command] = { status: reply.status, body: await reply.text(), cacheControl: reply.headers.get("cache-control") };
    } catch (error) {
      r.direct[command] = { refused: String(error) };
    }
  }

  r.unknownCommand = await E2E.invoke("Get_settings");
  r.missingArgument = await E2E.invoke("has_drag_file", {});
  r.numberArgument = await E2E.invoke("set_duplicate_mode", { mode: 1 });
  return r;
});
