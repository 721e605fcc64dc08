// Preview of the page outside the desktop application: with "?preview" in the address and no desktop
// bridge, a stand-in answers the commands with plausible values, so the page can be looked at (and
// screenshotted) in an ordinary browser. Without "?preview" this file does nothing.
"use strict";

(() => {
  if (window.kestruneDesktop || !new URLSearchParams(location.search).has("preview")) return;
  const folder = "/home/listener/Documents/KESTRUNE";
  let duplicates = "keep_both";
  const view = () => ({
    available: true,
    defaultFolder: folder,
    duplicates,
    folder,
    isDefault: true,
    version: "0.1.0",
    writable: true,
  });
  const replies = {
    get_settings: () => view(),
    set_duplicate_mode: (input) => ((duplicates = input.mode), view()),
    choose_download_folder: () => null,
    reset_download_folder: () => view(),
    open_library_folder: () => folder,
    save_sample: (input, options) =>
      `${folder}/${decodeURIComponent(options.headers["x-file-name"])}`,
    prepare_drag: (input, options) =>
      `${folder}/Dragged Samples/${decodeURIComponent(options.headers["x-file-name"])}`,
    has_drag_file: () => false,
    start_sample_drag: () => "cancelled",
    take_auth_code: () => null,
    open_external: () => null,
  };
  window.kestruneDesktop = {
    invoke(command, input, options) {
      const reply = replies[command];
      return reply ? Promise.resolve(reply(input, options ?? {})) : Promise.reject("Unknown command");
    },
  };
})();
