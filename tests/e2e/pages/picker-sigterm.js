// The folder picker stays open while the driver ends the application with SIGTERM.
"use strict";

E2E.run(async () => {
  await E2E.post("picker-sigterm.opening", true);
  return E2E.invoke("choose_download_folder", undefined, undefined, 60000);
});
