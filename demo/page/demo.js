// The KESTRUNE demo page: plays, saves and drags samples, and shows the library folder, through the
// commands that KESTRUNE desktop lends the page (window.kestruneDesktop.invoke).
"use strict";

(() => {
  const desktop = window.kestruneDesktop;
  const $ = (id) => document.getElementById(id);
  const state = { settings: null, samples: [], audio: new Map(), signedIn: false };

  // ---- talking to the desktop application ---------------------------------------------------------
  function invoke(command, input, options) {
    if (!desktop || typeof desktop.invoke !== "function") {
      return Promise.reject("Open this page in KESTRUNE desktop to use your library.");
    }
    return desktop.invoke(command, input, options);
  }

  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  const friendly = {
    DOWNLOAD_FOLDER_UNAVAILABLE:
      "Your library folder isn't available any more. Choose another folder or reset to the default.",
  };

  // ---- toasts --------------------------------------------------------------------------------------
  function toast(title, text, kind = "ok") {
    const item = document.createElement("div");
    item.className = `toast ${kind}`;
    const head = document.createElement("div");
    head.className = "toast-title";
    head.textContent = title;
    item.append(head);
    if (text) {
      const body = document.createElement("div");
      body.className = "toast-text";
      body.textContent = text;
      item.append(body);
    }
    $("toasts").append(item);
    setTimeout(() => item.remove(), kind === "error" ? 7000 : 4200);
    while ($("toasts").children.length > 4) $("toasts").firstChild.remove();
  }

  function failed(title, error) {
    const text = errorText(error);
    toast(title, friendly[text] ? `${friendly[text]} (${text})` : text, "error");
  }

  function activity(what, where) {
    const list = $("activity");
    list.querySelector(".empty")?.remove();
    const item = document.createElement("li");
    const a = document.createElement("span");
    a.className = "what";
    a.textContent = what;
    item.append(a);
    if (where) {
      const b = document.createElement("span");
      b.className = "where";
      b.textContent = where;
      item.append(b);
    }
    list.prepend(item);
    while (list.children.length > 5) list.lastChild.remove();
  }

  async function busy(button, work) {
    button.disabled = true;
    button.classList.add("busy");
    try {
      return await work();
    } finally {
      button.disabled = false;
      button.classList.remove("busy");
    }
  }

  // ---- library panel -------------------------------------------------------------------------------
  function badge(text, kind) {
    const span = document.createElement("span");
    span.className = `badge ${kind}`;
    span.textContent = text;
    return span;
  }

  function showSettings(view) {
    state.settings = view;
    $("folder-path").textContent = view.folder ?? "No folder: your Documents folder could not be found";
    $("badges").replaceChildren(
      view.available ? badge("Available", "good") : badge("Unavailable", "bad"),
      view.writable ? badge("Writable", "good") : badge("Read-only", "bad"),
      badge(view.isDefault ? "Default folder" : "Custom folder", "neutral"),
    );
    $("version").textContent = view.version ? `Desktop ${view.version}` : "";
    for (const button of $("duplicates").querySelectorAll("button")) {
      button.setAttribute("aria-checked", String(button.dataset.mode === view.duplicates));
    }
    $("duplicate-help").textContent =
      view.duplicates === "reuse_identical"
        ? "An identical file is reused; a different one is saved under a numbered name."
        : "A new copy is saved under a numbered name, such as “kick (1).wav”.";
    $("reset-folder").disabled = view.isDefault;
  }

  async function loadSettings() {
    showSettings(await invoke("get_settings"));
  }

  function wireLibrary() {
    $("choose-folder").addEventListener("click", (event) =>
      busy(event.currentTarget, async () => {
        try {
          const view = await invoke("choose_download_folder");
          if (view === null) return;  // the picker was dismissed
          showSettings(view);
          toast("Library folder changed", view.folder);
        } catch (error) {
          failed("Couldn't change the folder", error);
        }
      }),
    );
    $("reset-folder").addEventListener("click", (event) =>
      busy(event.currentTarget, async () => {
        try {
          const view = await invoke("reset_download_folder");
          showSettings(view);
          toast("Back to the default folder", view.folder);
        } catch (error) {
          failed("Couldn't reset the folder", error);
        }
      }),
    );
    $("open-folder").addEventListener("click", (event) =>
      busy(event.currentTarget, async () => {
        try {
          await invoke("open_library_folder");
        } catch (error) {
          failed("Couldn't open the folder", error);
        }
      }),
    );
    for (const button of $("duplicates").querySelectorAll("button")) {
      button.addEventListener("click", async () => {
        if (state.settings?.duplicates === button.dataset.mode) return;
        try {
          showSettings(await invoke("set_duplicate_mode", { mode: button.dataset.mode }));
        } catch (error) {
          failed("Couldn't change the setting", error);
        }
      });
    }
  }

  // ---- samples -------------------------------------------------------------------------------------
  const icons = {
    play: '<svg viewBox="0 0 16 16"><path d="M4 2.5v11l9.5-5.5z"/></svg>',
    stop: '<svg viewBox="0 0 16 16"><rect x="3.5" y="3.5" width="9" height="9" rx="1.5"/></svg>',
    grip:
      '<svg viewBox="0 0 18 18"><circle cx="6" cy="4" r="1.6"/><circle cx="12" cy="4" r="1.6"/>' +
      '<circle cx="6" cy="9" r="1.6"/><circle cx="12" cy="9" r="1.6"/><circle cx="6" cy="14" r="1.6"/>' +
      '<circle cx="12" cy="14" r="1.6"/></svg>',
  };

  function size(bytes) {
    if (bytes >= 1048576) return `${(bytes / 1048576).toFixed(1)} MB`;
    return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  }

  function duration(seconds) {
    if (seconds < 1) return `${Math.round(seconds * 1000)} ms`;
    if (seconds < 60) return `${seconds.toFixed(1)} s`;
    return `${Math.floor(seconds / 60)}:${String(Math.round(seconds % 60)).padStart(2, "0")}`;
  }

  function waveform(peaks) {
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    svg.setAttribute("class", "wave");
    svg.setAttribute("viewBox", `0 0 ${peaks.length * 6} 40`);
    svg.setAttribute("preserveAspectRatio", "none");
    peaks.forEach((peak, index) => {
      const height = Math.max(2, Math.sqrt(peak) * 36);
      const rect = document.createElementNS(ns, "rect");
      rect.setAttribute("x", String(index * 6 + 1));
      rect.setAttribute("y", String(20 - height / 2));
      rect.setAttribute("width", "4");
      rect.setAttribute("height", String(height));
      rect.setAttribute("rx", "2");
      svg.append(rect);
    });
    return svg;
  }

  // The sample's bytes, fetched once from the service.
  function sampleBytes(sample) {
    if (!state.audio.has(sample.id)) {
      const request = fetch(sample.url).then((response) => {
        if (!response.ok) throw `The sample could not be downloaded (${response.status})`;
        return response.arrayBuffer();
      });
      request.catch(() => state.audio.delete(sample.id));
      state.audio.set(sample.id, request);
    }
    return state.audio.get(sample.id);
  }

  const player = $("player");
  let playingRow = null;

  function togglePlay(sample, row) {
    const wasPlaying = playingRow === row;
    player.pause();
    playingRow?.classList.remove("playing");
    playingRow?.querySelector(".play").replaceChildren(...fragment(icons.play));
    playingRow = null;
    if (wasPlaying) return;
    player.src = sample.url;
    player.currentTime = 0;
    player.play().catch((error) => failed(`Couldn't play ${sample.title}`, error));
    row.classList.add("playing");
    row.querySelector(".play").replaceChildren(...fragment(icons.stop));
    playingRow = row;
  }
  player.addEventListener("ended", () => {
    playingRow?.classList.remove("playing");
    playingRow?.querySelector(".play").replaceChildren(...fragment(icons.play));
    playingRow = null;
  });

  function fragment(markup) {
    const template = document.createElement("template");
    template.innerHTML = markup;
    return [...template.content.childNodes];
  }

  // A save shows how much of the sample the desktop application has received; large samples travel in
  // several parts, so the bar fills as each one is acknowledged.
  async function save(sample, button, row) {
    await busy(button, async () => {
      const bar = document.createElement("progress");
      bar.className = "save-progress";
      bar.max = 1;
      bar.value = 0;
      bar.setAttribute("aria-label", `Saving ${sample.title}`);
      const mark = row.querySelector(".saved-mark");
      mark.replaceChildren(bar);
      try {
        const bytes = await sampleBytes(sample);
        const path = await invoke("save_sample", bytes, {
          headers: { "x-file-name": encodeURIComponent(sample.fileName) },
          onProgress: (sent, total) => {
            bar.value = total > 0 ? sent / total : 1;
          },
        });
        mark.textContent = "✓ Saved";
        toast(`Saved ${sample.title}`, path);
        activity(`Saved ${sample.title}`, path);
      } catch (error) {
        bar.remove();
        failed(`Couldn't save ${sample.title}`, error);
      }
    });
  }

  // ---- dragging a sample out -----------------------------------------------------------------------
  // The page stages the sample as a file (prepare_drag) when the pointer reaches its handle, and starts
  // the native drag itself (start_sample_drag) once the pressed pointer has moved a few pixels. The
  // engine's own drag of the element is prevented so that it cannot replace the native one.
  const preparing = new Map();

  function prepare(sample, grip) {
    if (!preparing.has(sample.id)) {
      grip.classList.add("preparing");
      const work = (async () => {
        if (await invoke("has_drag_file", { sampleId: sample.id })) return;
        const bytes = await sampleBytes(sample);
        await invoke("prepare_drag", bytes, {
          headers: { "x-sample-id": sample.id, "x-file-name": encodeURIComponent(sample.fileName) },
        });
      })();
      work
        .then(() => grip.classList.add("ready"))
        .catch((error) => {
          preparing.delete(sample.id);
          failed(`Couldn't get ${sample.title} ready to drag`, error);
        })
        .finally(() => grip.classList.remove("preparing"));
      preparing.set(sample.id, work);
    }
    return preparing.get(sample.id);
  }

  const outcomes = {
    dropped: (sample) => [`Dropped ${sample.title}`, "The file was copied where you dropped it.", "ok"],
    inside: (sample) => [`${sample.title} dropped on KESTRUNE`, "Drop it on your desktop or in your DAW.", "info"],
    cancelled: (sample) => [`Drag of ${sample.title} cancelled`, "", "info"],
  };

  function wireDrag(sample, grip) {
    let press = null;
    grip.addEventListener("mouseenter", () => {
      if (!preparing.has(sample.id)) prepare(sample, grip).catch(() => {});
    });
    grip.addEventListener("dragstart", (event) => event.preventDefault());
    grip.addEventListener("mousedown", (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      press = { x: event.clientX, y: event.clientY, started: false };
    });
    document.addEventListener("mouseup", () => {
      if (press && !press.started) press = null;
    });
    document.addEventListener("mousemove", async (event) => {
      if (!press || press.started) return;
      if (!(event.buttons & 1)) {
        press = null;
        return;
      }
      if (Math.hypot(event.clientX - press.x, event.clientY - press.y) < 4) return;
      press.started = true;
      grip.classList.add("dragging");
      try {
        await prepare(sample, grip);
        const outcome = await invoke("start_sample_drag", { sampleId: sample.id });
        const [title, text, kind] = (outcomes[outcome] ?? outcomes.cancelled)(sample);
        toast(title, text, kind);
        if (outcome === "dropped") activity(`Dragged out ${sample.title}`, "");
      } catch (error) {
        failed(`Couldn't drag ${sample.title}`, error);
      } finally {
        // A drag that did not leave the window may have tidied its staged file away; check again next time.
        preparing.delete(sample.id);
        grip.classList.remove("dragging", "ready");
        press = null;
      }
    });
  }

  function renderSamples(samples) {
    state.samples = samples;
    const list = $("samples");
    list.replaceChildren();
    let total = 0;
    for (const sample of samples) {
      total += sample.bytes;
      const row = document.createElement("li");
      row.className = "sample";
      row.dataset.sampleId = sample.id;
      row.draggable = false;

      const play = document.createElement("button");
      play.className = "play";
      play.type = "button";
      play.setAttribute("aria-label", `Play ${sample.title}`);
      play.append(...fragment(icons.play));
      play.addEventListener("click", () => togglePlay(sample, row));

      const info = document.createElement("div");
      const title = document.createElement("div");
      title.className = "sample-title";
      title.textContent = sample.title;
      const meta = document.createElement("div");
      meta.className = "sample-meta";
      const tag = document.createElement("span");
      tag.className = "tag";
      tag.textContent = sample.kind;
      const facts = [duration(sample.seconds), size(sample.bytes)];
      if (sample.bpm) facts.push(`${sample.bpm} BPM`);
      if (sample.key) facts.push(`Key ${sample.key}`);
      const text = document.createElement("span");
      text.textContent = facts.join(" · ");
      meta.append(tag, text);
      info.append(title, meta);

      const actions = document.createElement("div");
      actions.className = "sample-actions";
      const saved = document.createElement("span");
      saved.className = "saved-mark";
      const saveButton = document.createElement("button");
      saveButton.className = "button primary";
      saveButton.type = "button";
      saveButton.textContent = "Save";
      saveButton.addEventListener("click", () => save(sample, saveButton, row));
      actions.append(saved, saveButton);

      const grip = document.createElement("div");
      grip.className = "grip";
      grip.title = `Drag ${sample.fileName} into another program`;
      grip.setAttribute("role", "button");
      grip.setAttribute("aria-label", `Drag ${sample.title}`);
      grip.append(...fragment(icons.grip));
      wireDrag(sample, grip);

      row.append(play, info, waveform(sample.peaks), actions, grip);
      list.append(row);
    }
    $("pack-stats").textContent = `${samples.length} samples · ${size(total)}`;
  }

  // ---- sign-in and outside links -------------------------------------------------------------------
  function signedIn() {
    state.signedIn = true;
    $("account").classList.add("signed-in");
    $("account-state").textContent = "Signed in";
    $("sign-in").textContent = "Signed in";
    $("sign-in").disabled = true;
  }

  async function takeCode() {
    try {
      const code = await invoke("take_auth_code");
      if (code === null) return;
      signedIn();
      toast("Signed in", "Your library is now linked to your account.");
    } catch (error) {
      failed("Couldn't finish signing in", error);
    }
  }

  function wireAccount() {
    window.addEventListener("kestrune-desktop-auth", takeCode);
    $("sign-in").addEventListener("click", async () => {
      try {
        await invoke("open_external", { url: new URL("/~oauth/authorize", location.href).href });
        toast("Continue in your browser", "Sign in there; KESTRUNE picks it up when you are done.", "info");
      } catch (error) {
        failed("Couldn't open the sign-in page", error);
      }
    });
    $("help-centre").addEventListener("click", async (event) => {
      try {
        await invoke("open_external", { url: event.currentTarget.dataset.url });
      } catch (error) {
        failed("Couldn't open the help centre", error);
      }
    });
  }

  // A file dropped on the page is not opened by the engine.
  for (const type of ["dragover", "drop"]) document.addEventListener(type, (event) => event.preventDefault());

  // ---- start ---------------------------------------------------------------------------------------
  function beacon(report) {
    fetch("/kestrune/beacon", { method: "POST", body: JSON.stringify(report) }).catch(() => {});
  }

  async function start() {
    wireLibrary();
    wireAccount();
    const samples = fetch("/kestrune/samples.json").then((response) => response.json());
    if (!desktop) {
      $("browser-notice").hidden = false;
      for (const id of ["choose-folder", "reset-folder", "open-folder", "sign-in", "help-centre"]) {
        $(id).disabled = true;
      }
      $("folder-path").textContent = "Available in KESTRUNE desktop";
      for (const button of $("duplicates").querySelectorAll("button")) button.disabled = true;
    }
    try {
      renderSamples(await samples);
    } catch (error) {
      failed("Couldn't load the samples", error);
    }
    if (!desktop) {
      for (const button of document.querySelectorAll(".sample .button")) button.disabled = true;
      beacon({ bridge: false, error: "no bridge" });
      return;
    }
    try {
      await loadSettings();
      beacon({ bridge: true });
    } catch (error) {
      failed("Couldn't read your library settings", error);
      beacon({ bridge: false, error: errorText(error) });
    }
    await takeCode();  // a sign-in that finished before the page loaded
  }

  start();
})();
